// pvp_deaths.h - the death records of players: the scores of everyone who fought the
// victim, the victim out of the PvP bookkeeping, and his finished fight.
//
// A death counts once: the victim stays in the dead set until he is seen alive again
// (clear_dead_mark). Monsters (a mob code), party members and unnamed entities other than
// the main actor do not count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qnvx::meter {

class MeterStore;

struct PvpDeath {
  bool counted = false;
  std::optional<std::string> killer; // the credited killer's name

  bool operator==(const PvpDeath&) const = default;
};

// Settles the death of the entity: a death for him, a kill for his last attacker when named,
// the damage and an assist for every other attacker; files his fight unless he is the main
// actor.
PvpDeath record_pvp_death(MeterStore& store, std::uint32_t entity);
// The entity was seen alive: its next death counts again.
void clear_dead_mark(MeterStore& store, std::uint32_t entity);
// Damage taken by a player, as the damage intake adds it.
void add_damage_taken(MeterStore& store, std::uint32_t player, std::uint64_t amount);

} // namespace qnvx::meter
