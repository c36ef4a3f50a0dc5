// summons.h - summons bound to their owners, and mobs told from players.
//
// A summon record says that an entity belongs to an owner (a pet, a totem); the damage intake
// credits its hits to the owner and the calculator folds it into the owner's row. A mob
// registration gives an entity its mob code and stops it counting as a player. Both stay
// until their tables' limits push them out.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace qnvx::meter {

class MeterStore;

// Binds a summon to its owner (a second owner replaces the first), unless the owner is a mob
// or itself a summon, or the summon is a named player.
void register_summon(MeterStore& store, std::uint32_t owner, std::uint32_t summon);
// Records the entity's mob code and removes it from the known players.
void unclassify_npc(MeterStore& store, std::uint32_t entity, std::uint32_t mob_code);
// The main actor, or a named entity without a mob code.
bool is_player_entity(MeterStore& store, std::uint32_t entity);
// A copy of the summon -> owner table, taken under the lock.
std::unordered_map<std::uint32_t, std::uint32_t> list_summon_owners(MeterStore& store);
// Adds healing to the actor's total, as the demo simulator feeds it.
void add_healing_amount(MeterStore& store, std::uint32_t actor, std::uint64_t amount);

} // namespace qnvx::meter
