// summons.h - summons bound to their owners, and players told from mobs.
#pragma once

#include <cstdint>

namespace qnvx::meter {

class MeterStore;

// Binds a summon to its owner, unless the summon is a known player or the owner is itself a
// summon or a mob.
void register_summon(MeterStore& store, std::uint32_t owner, std::uint32_t summon);
// Whether the entity is a named player that is neither the main actor nor a registered mob.
bool is_other_player(MeterStore& store, std::uint32_t entity);

} // namespace qnvx::meter
