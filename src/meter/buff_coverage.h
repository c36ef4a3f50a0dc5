// buff_coverage.h - how much of the fight each buff covered on its carrier: the snapshot's
// useBuffsByTarget.
//
// A carrier is a target or an actor of the snapshot, the main actor or his last target. Its
// fight window runs from the earliest first hit on it (else the fight's first counted hit,
// else now) to now. A timed buff is reported when it covered some of the window or still
// runs; a permanent one covers the window from its start. Each carrier's list puts the
// running buffs first, then the larger coverage, then the smaller code, and keeps 80.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "meter/buffs.h"
#include "meter/snapshot_records.h"

namespace qnvx::meter {

class MeterStore;

struct CoverageInput {
  std::unordered_map<BuffKey, std::deque<BuffInterval>, BuffKeyHash> intervals; // of carriers
  std::unordered_map<BuffKey, std::uint64_t, BuffKeyHash> permanent;            // of carriers
  std::set<std::uint32_t> carriers;
  std::map<std::uint32_t, std::map<std::uint32_t, double>> first_hits; // target -> actor -> s
  std::optional<double> combat_start_s;
  std::uint64_t now_ms = 0;
};

std::map<std::uint32_t, std::vector<BuffSummary>> summarize_buff_coverage(const CoverageInput& in);

// The store's buff tables of the carriers, copied under its lock, summarised at now.
std::map<std::uint32_t, std::vector<BuffSummary>>
buff_coverage(MeterStore& store, const std::map<std::uint32_t, TargetInfo>& targets,
              const std::map<std::uint32_t, ActorInfo>& actors);

} // namespace qnvx::meter
