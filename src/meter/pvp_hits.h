// pvp_hits.h - hits between the main actor and other players.
//
// The damage intake calls both operations under the store's lock:
//   record_pvp_hit       a hit between the main actor and a player, either way: damage per
//                        victim and attacker, the last attacker, and the contact times
//   update_pvp_opponent  a counted hit of the main actor on an opponent: its per-skill
//                        figures, first and last hit, and the time of the latest PvP activity
// Hits that involve a party member stop at once ("[PVP] 队友拦截 ...", the first three and
// every 200th of the process, in every mode), as do hits by or on a dead player other than
// the main actor. At most 60 opponents are kept: the one met first goes first, however
// recently it was hit.
#pragma once

#include <atomic>
#include <cstdint>

#include "meter/snapshot_records.h"

namespace qnvx::meter {

struct CombatState;
class MeterStore;

void record_pvp_hit(CombatState& state, std::uint32_t attacker, std::uint32_t victim,
                    std::uint64_t damage);
// record_pvp_hit under the store's lock, for callers that do not hold it.
void record_pvp_hit_locked(MeterStore& store, std::uint32_t attacker, std::uint32_t victim,
                           std::uint64_t damage);
// The main actor's hit on an opponent, filed under the main actor; now in Unix seconds.
void update_pvp_opponent(CombatState& state, std::uint32_t opponent, std::uint32_t skill_key,
                         std::uint64_t damage, const SpecialCounts& specials, double now_s);

} // namespace qnvx::meter
