#include "meter/hit_points.h"

#include "meter/combat_state.h"

namespace qnvx::meter {

// The hit-point rules are not built yet: records change nothing and no target is a boss.
void update_target_hp(MeterStore&, std::uint32_t, std::uint64_t) {}
void apply_authoritative_hp(MeterStore&, std::uint32_t, std::uint64_t, std::uint64_t) {}
bool is_boss_target(MeterStore&, std::uint32_t) {
  return false;
}

std::unordered_map<std::uint32_t, HpRecord> list_target_hp(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.target_hp); });
}

} // namespace qnvx::meter
