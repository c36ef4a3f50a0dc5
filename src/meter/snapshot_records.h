// snapshot_records.h - the figures that the combat store keeps and the meter's snapshots
// carry.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace qnvx::meter {

// One actor's figures for one skill on one target.
struct SkillStats {
  std::uint32_t counts = 0;
  std::uint64_t total_damage = 0;
  // The largest value until the first hit, so that any hit lowers it.
  std::uint64_t min_damage = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_damage = 0;
  std::map<std::string, std::uint32_t> special_counts; // special-effect name -> hits with it

  bool operator==(const SkillStats&) const = default;
};

} // namespace qnvx::meter
