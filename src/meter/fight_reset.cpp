#include "meter/fight_reset.h"

#include "meter/combat_state.h"

namespace qnvx::meter {

// The fight reset is not built yet: a zone change never resets.
bool check_zone_change(MeterStore&) {
  return false;
}

std::unordered_map<std::uint32_t, std::uint32_t> list_target_mob_codes(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.target_mob_code); });
}

} // namespace qnvx::meter
