// main_actor.h - the identity of the user's own character.
#pragma once

#include <cstdint>

namespace qnvx::meter {

class MeterStore;

// Stores the main actor's combat power, whoever the main actor is.
void set_main_combat_power(MeterStore& store, std::uint64_t power);

} // namespace qnvx::meter
