#include "meter/main_actor.h"

#include "meter/combat_state.h"

namespace qnvx::meter {

// The identity rules are not built yet: the value is dropped.
void set_main_combat_power(MeterStore&, std::uint64_t) {}

} // namespace qnvx::meter
