// fight_records.h - the figures of one fight that a stored fight keeps, with their JSON
// forms: per-skill figures, the actors and targets, the header, the overview rows and the
// buff coverage. The meter's snapshots carry the same records.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_form.h"
#include "history/special_counts.h"

namespace qnvx::history {

// One actor's figures for one skill on one target.
struct SkillStats {
  std::uint32_t counts = 0;
  std::uint64_t total_damage = 0;
  // The largest value until the first hit, so that any hit lowers it.
  std::uint64_t min_damage = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_damage = 0;
  SpecialCounts special_counts;

  bool operator==(const SkillStats&) const = default;
};

// One actor known to the fight.
struct ActorInfo {
  std::uint32_t id = 0;
  std::optional<std::string> actor_name; // none while unknown
  bool is_summon = false;
  // Skill code -> the specialisation slots seen with it, ascending.
  std::map<std::uint32_t, std::vector<std::uint32_t>> actor_skill_spec;

  bool operator==(const ActorInfo&) const = default;
};

// One target: anything that was hit.
struct TargetInfo {
  std::uint32_t id = 0;
  std::optional<std::uint32_t> target_mob_code;
  std::optional<std::string> target_name; // the mob's name from the reference tables
  bool is_boss = false;
  std::optional<std::uint64_t> current_hp;
  std::optional<std::uint64_t> max_hp;
  std::map<std::uint32_t, double> target_start_time; // actor -> first hit, Unix seconds
  std::map<std::uint32_t, double> target_last_time;  // actor -> latest hit, Unix seconds

  bool operator==(const TargetInfo&) const = default;
};

// The snapshot's header.
struct CombatInfos {
  std::map<std::uint32_t, ActorInfo> actor_infos;
  std::map<std::uint32_t, TargetInfo> target_infos;
  std::optional<std::uint32_t> main_actor_id;
  std::optional<std::string> main_actor_name;
  std::optional<std::uint8_t> main_actor_job; // as the game sends it
  std::optional<std::uint32_t> main_actor_server_id;
  std::optional<std::uint64_t> main_combat_power;
  std::optional<double> ping_ms;
  std::optional<std::uint32_t> last_target_by_main_actor;
  std::optional<std::uint32_t> last_target;
  double time_now = 0; // Unix seconds at which the snapshot was computed

  bool operator==(const CombatInfos&) const = default;
};

// One row of the meter: one actor on one target.
struct PlayerOverviewStat {
  std::uint32_t actor_id = 0;
  std::string actor_name; // empty while unknown
  std::uint32_t counts = 0;
  std::uint64_t total_damage = 0;
  std::uint64_t min_damage = 0; // 0 without hits
  std::uint64_t max_damage = 0;
  SpecialCounts special_counts; // summed over the actor's skills
  double dps = 0;
  double damage_share = 0;        // of all actors' damage on the target, 0 to 1
  double damage_contribution = 0; // of the target's maximum hit points; 0 while unknown
  std::optional<std::string> actor_class;
  std::uint64_t healing_total = 0;
  std::uint64_t damage_taken = 0;
  std::uint64_t combat_power = 0; // 0 while unknown

  bool operator==(const PlayerOverviewStat&) const = default;
};

// How well one buff or debuff covered the entity that carried it.
struct BuffSummary {
  std::uint32_t target_id = 0; // the carrier
  std::uint32_t actor_id = 0;  // who applied it
  std::uint32_t skill_code = 0;
  double coverage = 0; // share of the carrier's fight window, 0 to 1
  bool active = false;
  std::uint64_t last_start_ms = 0; // Unix ms, latest interval
  std::uint64_t last_end_ms = 0;
  std::uint64_t covered_ms = 0;

  bool operator==(const BuffSummary&) const = default;
};

constexpr auto json_form_of(std::type_identity<SkillStats>) {
  using namespace base::json_form;
  return record("SkillStats", required("counts", &SkillStats::counts),
                required("totalDamage", &SkillStats::total_damage),
                required("minDamage", &SkillStats::min_damage),
                required("maxDamage", &SkillStats::max_damage),
                required("specialCounts", &SkillStats::special_counts));
}

constexpr auto json_form_of(std::type_identity<ActorInfo>) {
  using namespace base::json_form;
  return record("ActorInfo", required("id", &ActorInfo::id),
                required("actorName", &ActorInfo::actor_name),
                required("isSummon", &ActorInfo::is_summon),
                required("actorSkillSpec", &ActorInfo::actor_skill_spec));
}

constexpr auto json_form_of(std::type_identity<TargetInfo>) {
  using namespace base::json_form;
  return record(
      "TargetInfo", required("id", &TargetInfo::id),
      required("targetMobCode", &TargetInfo::target_mob_code),
      required("targetName", &TargetInfo::target_name), required("isBoss", &TargetInfo::is_boss),
      required("currentHp", &TargetInfo::current_hp), required("maxHp", &TargetInfo::max_hp),
      required("targetStartTime", &TargetInfo::target_start_time),
      required("targetLastTime", &TargetInfo::target_last_time));
}

constexpr auto json_form_of(std::type_identity<CombatInfos>) {
  using namespace base::json_form;
  return record("CombatInfos", required("actorInfos", &CombatInfos::actor_infos),
                required("targetInfos", &CombatInfos::target_infos),
                required("mainActorId", &CombatInfos::main_actor_id),
                required("mainActorName", &CombatInfos::main_actor_name),
                required("mainActorJob", &CombatInfos::main_actor_job),
                required("mainActorServerId", &CombatInfos::main_actor_server_id),
                required("mainCombatPower", &CombatInfos::main_combat_power),
                required("pingMs", &CombatInfos::ping_ms),
                required("lastTargetByMainActor", &CombatInfos::last_target_by_main_actor),
                required("lastTarget", &CombatInfos::last_target),
                required("timeNow", &CombatInfos::time_now));
}

constexpr auto json_form_of(std::type_identity<PlayerOverviewStat>) {
  using namespace base::json_form;
  using P = PlayerOverviewStat;
  return record(
      "PlayerOverviewStat", required("actorId", &P::actor_id),
      required("actorName", &P::actor_name), required("counts", &P::counts),
      required("totalDamage", &P::total_damage), required("minDamage", &P::min_damage),
      required("maxDamage", &P::max_damage), required("specialCounts", &P::special_counts),
      required("dps", &P::dps), required("damageShare", &P::damage_share),
      required("damageContribution", &P::damage_contribution),
      required("actorClass", &P::actor_class), required("healingTotal", &P::healing_total),
      required("damageTaken", &P::damage_taken), required("combatPower", &P::combat_power));
}

constexpr auto json_form_of(std::type_identity<BuffSummary>) {
  using namespace base::json_form;
  return record(
      "BuffSummary", required("targetId", &BuffSummary::target_id),
      required("actorId", &BuffSummary::actor_id), required("skillCode", &BuffSummary::skill_code),
      required("coverage", &BuffSummary::coverage), required("active", &BuffSummary::active),
      required("lastStartMs", &BuffSummary::last_start_ms),
      required("lastEndMs", &BuffSummary::last_end_ms),
      required("coveredMs", &BuffSummary::covered_ms));
}

} // namespace qnvx::history
