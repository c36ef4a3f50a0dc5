#include "meter/hit_points.h"

#include "meter/combat_state.h"

namespace qnvx::meter {

// The hit-point rules are not built yet: records change nothing and no target is a boss.
void update_target_hp(MeterStore&, std::uint32_t, std::uint64_t) {}
void apply_authoritative_hp(MeterStore&, std::uint32_t, std::uint64_t, std::uint64_t) {}
bool is_boss_target(MeterStore&, std::uint32_t) {
  return false;
}

bool is_boss_code_or_target(MeterStore& store, std::uint32_t target,
                            std::optional<std::uint32_t> mob_code) {
  return store.with_state([&](const CombatState& s) {
    return is_boss_code_or_target(store.reference, s, target, mob_code ? &*mob_code : nullptr);
  });
}

bool is_boss_code_or_target(const ReferenceTables& reference, const CombatState& s,
                            std::uint32_t target, const std::uint32_t* mob_code) {
  if (mob_code && (reference.boss_whitelist.contains(*mob_code) ||
                   (s.show_possible_boss && s.possible_boss_codes.contains(*mob_code))))
    return true;
  return s.show_possible_boss && s.possible_boss_targets.contains(target);
}

std::unordered_map<std::uint32_t, HpRecord> list_target_hp(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.target_hp); });
}

} // namespace qnvx::meter
