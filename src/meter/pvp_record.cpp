#include "meter/pvp_record.h"

#include <algorithm>

#include "base/blank_text.h"

namespace qnvx::meter {
namespace {

std::optional<std::string> nickname_of(const std::unordered_map<std::uint32_t, std::string>& names,
                                       std::uint32_t id) {
  const auto found = names.find(id);
  return found == names.end() ? std::nullopt : std::optional(found->second);
}

} // namespace

std::optional<history::HistoryRecord>
compute_pvp_record(const PvpFight& fight, std::optional<std::uint32_t> main_actor_id,
                   const std::optional<std::string>& main_actor_name,
                   const std::unordered_map<std::uint32_t, std::string>& nicknames) {
  std::map<std::uint32_t, SkillStats> totals;
  std::uint64_t fight_total = 0;
  for (const auto& [actor, skills] : fight.statistics) {
    SkillStats& sum = totals[actor];
    for (const auto& [key, stats] : skills)
      merge_skill_stats(sum, stats);
    fight_total += sum.total_damage;
  }
  if (fight_total == 0) return std::nullopt;
  const double duration = std::max(fight.last_hit_s - fight.first_hit_s, 1.0);
  const auto name_of = [&](std::uint32_t actor) {
    if (main_actor_id == actor && main_actor_name) return main_actor_name;
    return nickname_of(nicknames, actor);
  };

  history::HistoryRecord record;
  for (const auto& [actor, sum] : totals) {
    PlayerOverviewStat& row = record.player_stats[actor];
    row.actor_id = actor;
    row.actor_name = name_of(actor).value_or("");
    row.counts = sum.counts;
    row.total_damage = sum.total_damage;
    row.min_damage = sum.min_damage;
    row.max_damage = sum.max_damage;
    row.special_counts = sum.special_counts;
    row.dps = static_cast<double>(sum.total_damage) / duration;
    row.damage_share = static_cast<double>(sum.total_damage) / static_cast<double>(fight_total);
    record.combat_infos.actor_infos[actor] = {actor, name_of(actor), false, {}};
    if (auto nickname = nickname_of(nicknames, actor)) record.player_names[actor] = *nickname;
  }

  TargetInfo target;
  target.id = fight.opponent_id;
  target.target_name = fight.name && !base::is_blank(*fight.name)
                           ? *fight.name
                           : "玩家#" + std::to_string(fight.opponent_id);
  target.current_hp = 0;
  if (main_actor_id) {
    target.target_start_time[*main_actor_id] = fight.first_hit_s;
    target.target_last_time[*main_actor_id] = fight.last_hit_s;
  }
  record.combat_infos.target_infos[fight.opponent_id] = target;
  record.combat_infos.main_actor_id = main_actor_id;
  record.combat_infos.main_actor_name = main_actor_name;

  record.id =
      "pvp-" + std::to_string(fight.opponent_id) + "-" + std::to_string(fight.created_at_ms);
  record.target_id = fight.opponent_id;
  if (main_actor_id)
    if (const auto mine = totals.find(*main_actor_id); mine != totals.end())
      record.total_damage = mine->second.total_damage;
  record.target_info = std::move(target);
  for (const auto& [actor, skills] : fight.statistics)
    record.player_skill_stats[actor] = {skills.begin(), skills.end()};
  record.player_stats_total = std::move(totals);
  record.pvp = true;
  record.pvp_job = fight.job;
  record.pvp_killer_is_me = fight.killer_is_me;
  record.pvp_duration = duration;
  record.created_at = fight.created_at_ms;
  return record;
}

} // namespace qnvx::meter
