#include "meter/combat_state.h"

#include <algorithm>

#include "meter/buff_durations.h"
#include "platform/services.h"

namespace qnvx::meter {

CombatState new_combat_state() {
  CombatState state;
  LearnedDurations learned = load_buff_durations(buff_durations_path());
  state.buff_known_durations = std::move(learned.durations);
  state.buff_durations_file_unusable = learned.file_unusable;
  return state;
}

SkillStats& skill_stats_to_change(CombatState& s, std::uint32_t target, std::uint32_t actor,
                                  std::uint32_t key) {
  s.target_hits[target].change = ++s.last_stats_change;
  return s.target_skill_stats[target][actor][key];
}

std::uint64_t now_unix_ms() {
  return platform::clock().wall_ms();
}

double now_unix_s() {
  return unix_seconds(now_unix_ms());
}

CombatElapsed combat_elapsed(MeterStore& store) {
  const auto [start, last_damage] = store.with_state(
      [](const CombatState& s) { return std::pair(s.combat_start, s.last_damage_s); });
  const double now = now_unix_s();
  CombatElapsed out;
  if (start) {
    out.since_start = std::max(now - *start, 0.0);
    out.active_span = std::max(last_damage - *start, 0.0);
  }
  if (last_damage > 0) out.since_last_damage = std::max(now - last_damage, 0.0);
  return out;
}

} // namespace qnvx::meter
