// pvp_fights.h - the PvP fights that ended with the opponent's death, queued (at most 32)
// until the meter service files them in the PvP history.
#pragma once

#include <vector>

#include "meter/pvp.h"

namespace qnvx::meter {

class MeterStore;
struct CombatState;

// Inside the store's lock: the dead opponent leaves the opponent table; when the main actor
// did damage to him, his fight is queued as finished (the oldest beyond 32 is lost).
void archive_pvp_fight(CombatState& state, std::uint32_t opponent, bool killer_is_me,
                       std::uint64_t created_at_ms);
// Moves every queued fight out, oldest first; the queue is left empty.
std::vector<PvpFight> take_pvp_fights(MeterStore& store);

} // namespace qnvx::meter
