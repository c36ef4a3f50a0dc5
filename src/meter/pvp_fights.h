// pvp_fights.h - the PvP fights that ended with the opponent's death, queued (at most 32)
// until the meter service files them in the PvP history.
#pragma once

#include <vector>

#include "meter/pvp.h"

namespace qnvx::meter {

class MeterStore;

// Moves every queued fight out, oldest first; the queue is left empty.
std::vector<PvpFight> take_pvp_fights(MeterStore& store);

} // namespace qnvx::meter
