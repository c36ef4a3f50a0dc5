// flow_stats.h - per-stream flow counters of the game stream, as the meter's diagnostic
// counters read them.
//
// The message dispatch keeps the table of counters; until it counts messages there is no
// table, and the reader below sees zeros.
#pragma once

#include <cstdint>

namespace qnvx::capture {

// For the meter's counters: among the entries with messages dispatched while locked, and
// among the others (nickname contexts left out), the largest 04 38 count of one entry and
// that entry's total; zeros for an empty group.
struct FlowDamageLeaders {
  std::uint64_t locked_0438 = 0;
  std::uint64_t locked_total = 0;
  std::uint64_t other_0438 = 0;
  std::uint64_t other_total = 0;
  bool operator==(const FlowDamageLeaders&) const = default;
};
FlowDamageLeaders flow_damage_leaders();

} // namespace qnvx::capture
