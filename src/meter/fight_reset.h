// fight_reset.h - the end of a fight: the per-fight reset and what survives it, the PvP-only
// reset, the zone-change test, the diagnostic counters since the last reset, and the small
// accessors the meter service reads between fights.
//
// reset_combat_state empties the fight: its statistics, hit times and last targets, the
// one-minute test, the buff intervals (not the learned durations), permanent buffs and rage
// states, the PvP side, the kill streak and feed, healing, damage taken and summon owners.
// Identity, roster, player registrations, hit points, possible bosses, the finished PvP
// fights, learned durations, filters and the store's counters survive. After the store lock
// is released it takes a new baseline of the diagnostic counters, so records taken in
// between count toward the new fight. Each operation takes the store's lock once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qnvx::meter {

class MeterStore;

// The labels under which the meter's audit line prints the diagnostic counters, in their
// fixed order: the intake's drops, the store's counters, the capture side's damage parse
// counters, its flow leaders (locked and other streams) and its damage-failure totals.
inline constexpr std::array<std::string_view, 18> kResetCounterLabels = {
    "heal",    "actor0",    "minute",      "notboss",       "player", "muzhuang",
    "d_pkts",  "d_counts",  "d_dmg",       "d_seen",        "d_ok",   "d_fail",
    "leg0438", "other0438", "d_leg_total", "d_other_total", "legok",  "legdmg"};
using ResetCounters = std::array<std::uint64_t, kResetCounterLabels.size()>;

// The counters as they are now (plain atomic loads, not one consistent cut).
ResetCounters counter_snapshot(const MeterStore& store);

struct CountersSinceReset {
  double seconds = 0;          // monotonic, since the last reset (or the first use)
  ResetCounters differences{}; // current minus baseline, never below 0
};

// The place of a counter in ResetCounters, by its label; an unknown label does not compile.
consteval std::size_t reset_counter_index(std::string_view label) {
  for (std::size_t i = 0; i < kResetCounterLabels.size(); ++i)
    if (kResetCounterLabels[i] == label) return i;
  throw "no reset counter has this label";
}

void reset_combat_state(MeterStore& store);
CountersSinceReset counters_since_reset(const MeterStore& store);
// Whether a zone change must reset the fight: not within 1.5 s of the last damage record,
// not within 4 s of the last zone reset, and not without per-target statistics. Only a true
// answer moves the debounce.
bool check_zone_change(MeterStore& store);
// Forgets the PvP fights (opponents, damage, scores, finished fights); PvE is untouched.
void reset_pvp_state(MeterStore& store);
// How long PvP has been idle: none without opponents and finished fights, 0 before any PvP.
std::optional<std::uint64_t> pvp_idle_ms(MeterStore& store);

void apply_show_possible_boss(MeterStore& store, bool on);
std::optional<std::int64_t> server_clock_offset(MeterStore& store);
void set_actor_class(MeterStore& store, std::uint32_t actor, std::string class_key);
// The tick's diagnostic line about its snapshot's shown list (debug mode).
void log_meter_list_state(MeterStore& store, std::optional<std::uint32_t> last_target,
                          std::optional<std::uint32_t> last_target_by_main, std::size_t row_count,
                          const std::vector<std::uint32_t>& row_ids,
                          const std::vector<std::uint32_t>& named_ids);
// A copy of the entity -> mob code table, taken under the lock.
std::unordered_map<std::uint32_t, std::uint32_t> list_target_mob_codes(MeterStore& store);
std::optional<std::string> main_actor_name(MeterStore& store);

} // namespace qnvx::meter
