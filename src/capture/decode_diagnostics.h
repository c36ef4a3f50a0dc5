// decode_diagnostics.h - what the damage decoding counts for diagnosis in the field, as the
// meter's diagnostic counters read it.
#pragma once

#include <atomic>
#include <cstdint>

namespace qnvx::capture {

// Damage messages of the locked stream handed to the parsers, and how each ended.
struct DamageParseCounters {
  std::atomic<std::uint64_t> seen{0};
  std::atomic<std::uint64_t> ok{0};
  std::atomic<std::uint64_t> fail{0};
};
inline DamageParseCounters HIT_PARSE_COUNTERS; // 04 38

// Over all streams: the damage messages parsed and the sum of their damage.
struct DamageFailureTotals {
  std::uint64_t parsed = 0;
  std::uint64_t damage_sum = 0;
  bool operator==(const DamageFailureTotals&) const = default;
};
DamageFailureTotals damage_failure_totals();

} // namespace qnvx::capture
