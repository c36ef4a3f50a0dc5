#include "meter/pvp_fights.h"

#include <algorithm>
#include <iterator>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "meter/combat_state.h"

namespace qnvx::meter {

void archive_pvp_fight(CombatState& s, std::uint32_t opponent, bool killer_is_me,
                       std::uint64_t created_at_ms) {
  PvpOpponent* found = s.pvp_opponents.find(opponent);
  if (!found) return;
  PvpOpponent entry = std::move(*found);
  s.pvp_opponents.erase(opponent);
  if (!s.main_actor_id) return;
  const auto mine = entry.statistics.find(*s.main_actor_id);
  if (mine == entry.statistics.end()) return;
  std::uint64_t my_damage = 0;
  for (const auto& [skill, stats] : mine->second)
    my_damage += stats.total_damage;
  if (my_damage == 0) return;
  PvpFight fight;
  if (const std::string* name = s.named_players.find(opponent)) fight.name = *name;
  if (const std::string* job = s.class_by_actor.find(opponent)) fight.job = *job;
  const double duration = std::max(entry.last_hit_s - entry.first_hit_s, 0.0);
  base::debug_log("[PVP-REC] 击杀成档 id={} name={} job={} 我的伤害={} 技能数={} 时长={:.1f}s "
                  "killer_is_me={}",
                  opponent, base::debug_form(fight.name), base::debug_form(fight.job), my_damage,
                  mine->second.size(), duration, killer_is_me);
  fight.statistics = std::move(entry.statistics);
  fight.first_hit_s = entry.first_hit_s;
  fight.last_hit_s = entry.last_hit_s;
  fight.created_at_ms = created_at_ms;
  fight.opponent_id = opponent;
  fight.killer_is_me = killer_is_me;
  s.finished_pvp_fights.push_back(std::move(fight));
  while (s.finished_pvp_fights.size() > kFinishedFightLimit)
    s.finished_pvp_fights.pop_front();
  s.last_pvp_ms = now_unix_ms();
}

std::vector<PvpFight> take_pvp_fights(MeterStore& store) {
  return store.with_state([](CombatState& s) {
    std::vector<PvpFight> fights(std::make_move_iterator(s.finished_pvp_fights.begin()),
                                 std::make_move_iterator(s.finished_pvp_fights.end()));
    s.finished_pvp_fights.clear();
    return fights;
  });
}

} // namespace qnvx::meter
