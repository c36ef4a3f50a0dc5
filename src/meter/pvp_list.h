// pvp_list.h - the live list of the players fighting the main actor, built on demand.
#pragma once

#include <vector>

#include "meter/pvp.h"

namespace qnvx::meter {

class MeterStore;

// The opponents, lowest share of hit points first. The opponent list is not built yet, so the
// list is always empty.
std::vector<PvpPlayerEntry> build_pvp_list(MeterStore& store);

} // namespace qnvx::meter
