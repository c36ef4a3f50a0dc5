#include "meter/aether.h"

#include "meter/combat_state.h"

namespace qnvx::meter {

// The pending-aether rules are not built yet: observations are dropped.
void stash_aether_packet(MeterStore&, bool, std::uint32_t, bool, std::uint32_t) {}

std::vector<AetherObservation> list_aether_records(MeterStore& store) {
  return store.with_state([](const CombatState& s) {
    std::vector<AetherObservation> out;
    out.reserve(s.aether_by_name.size());
    for (const auto& [name, record] : s.aether_by_name)
      out.push_back({name, record.base, record.bonus, record.updated_ms});
    return out;
  });
}

} // namespace qnvx::meter
