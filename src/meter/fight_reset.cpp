#include "meter/fight_reset.h"

#include "app/debug_log.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

constexpr double kCombatLullS = 1.5;
constexpr double kZoneDebounceS = 4.0;

} // namespace

bool check_zone_change(MeterStore& store) {
  const double now = now_unix_s();
  return store.with_state([now](CombatState& s) {
    if (now - s.last_damage_s < kCombatLullS) {
      if (app::DEBUG_MODE)
        app::debug_log("[METER-ZONE] ignored (mid-combat lull {:.2f}s < {}s)",
                       now - s.last_damage_s, kCombatLullS);
      return false;
    }
    if (now - s.last_zone_reset_s < kZoneDebounceS) {
      if (app::DEBUG_MODE)
        app::debug_log("[METER-ZONE] ignored (debounce {:.2f}s < {}s)", now - s.last_zone_reset_s,
                       kZoneDebounceS);
      return false;
    }
    if (s.target_skill_stats.empty()) {
      if (app::DEBUG_MODE) app::debug_log_str("[METER-ZONE] ignored (no combat data to clear)");
      return false;
    }
    s.last_zone_reset_s = now;
    if (app::DEBUG_MODE)
      app::debug_log_str("[METER-ZONE] zone change detected -> combat reset (identity preserved)");
    return true;
  });
}

std::unordered_map<std::uint32_t, std::uint32_t> list_target_mob_codes(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.target_mob_code); });
}

} // namespace qnvx::meter
