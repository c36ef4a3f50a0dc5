// snapshot_records.h - the figures that the combat store keeps and the meter's snapshots
// carry, with their JSON. The records of one fight belong to the history, which stores them
// (history/fight_records.h); the meter names them as its own.
//
// A `MeterSnapshot` is the one contract between the snapshot calculator, the meter's reply
// and event, the fight report and the pages. Every member is always written, absent values
// as null; reals in their shortest form with ".0" for whole values and null when not finite;
// maps keyed by an id as objects keyed by the id's decimal text. Written as a command reply
// the members come in declaration order; as an event every object lists its members sorted
// by name. Nothing reads member order. Both are written in the JSON library's dialect
// (json_writer.h), the text that the pages have always received.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_form.h"
#include "history/fight_records.h"

namespace qnvx::meter {

// The records a stored fight keeps too; their JSON forms live beside them.
using history::ActorInfo;
using history::BuffSummary;
using history::CombatInfos;
using history::PlayerOverviewStat;
using history::SkillStats;
using history::SpecialCounts;
using history::TargetInfo;

// Adds one hit and its specials to the figures (sums wrap).
void add_hit(SkillStats& stats, std::uint64_t damage, const SpecialCounts& specials);
// Adds one actor's figures to another's: counts, damage and specials summed (wrapping),
// the smaller minimum and the larger maximum.
void merge_skill_stats(SkillStats& into, const SkillStats& from);

// Target -> actor -> skill code -> figures.
using SkillStatsByTarget =
    std::map<std::uint32_t, std::map<std::uint32_t, std::map<std::uint32_t, SkillStats>>>;

// The whole snapshot.
struct MeterSnapshot {
  std::uint64_t total_damage = 0; // every actor on every target: the pages' change marker
  SkillStatsByTarget by_target_player_skill_stats;
  std::map<std::uint32_t, std::map<std::uint32_t, PlayerOverviewStat>> by_target_player_stats;
  CombatInfos combat_infos;
  std::optional<TargetInfo> last_target_info;                             // the shown target
  std::vector<PlayerOverviewStat> last_target_all_players_overview_stats; // in display order
  std::map<std::uint32_t, std::vector<BuffSummary>> use_buffs_by_target;  // carrier -> buffs

  bool operator==(const MeterSnapshot&) const = default;
};

struct PvpSnapshot;

// The reply of meter_snapshot: members in declaration order, no white space.
std::string snapshot_reply_text(const MeterSnapshot& snapshot);
// The payload of "meter-snapshot": the same members, each object's sorted by name.
std::string snapshot_event_text(const MeterSnapshot& snapshot);
// The payload of "pvp-snapshot", each object's members sorted by name.
std::string pvp_snapshot_event_text(const PvpSnapshot& snapshot);

constexpr auto json_form_of(std::type_identity<MeterSnapshot>) {
  using namespace base::json_form;
  using S = MeterSnapshot;
  return record(
      "MeterSnapshot", required("totalDamage", &S::total_damage),
      required("byTargetPlayerSkillStats", &S::by_target_player_skill_stats),
      required("byTargetPlayerStats", &S::by_target_player_stats),
      required("combatInfos", &S::combat_infos), required("lastTargetInfo", &S::last_target_info),
      required("lastTargetAllPlayersOverviewStats", &S::last_target_all_players_overview_stats),
      required("useBuffsByTarget", &S::use_buffs_by_target));
}

} // namespace qnvx::meter
