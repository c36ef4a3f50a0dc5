#include "meter/summons.h"

#include "meter/combat_state.h"

namespace qnvx::meter {

// Summons and player classification are not built yet: nothing is bound or classified.
void register_summon(MeterStore&, std::uint32_t, std::uint32_t) {}
bool is_other_player(MeterStore&, std::uint32_t) {
  return false;
}

} // namespace qnvx::meter
