// pvp_list.h - the live list of the players fighting the main actor, built on demand (every
// 100 ms by the meter tick), the current PvP target and the PvP scoreboard.
//
// Listed: a player other than the main actor and his party, alive, who exchanged damage with
// the main actor and was in contact within the last 5 s. Each entry carries the buffs the
// player has on himself; the one the main actor hit last is the current target. The list is
// sorted by share of hit points, lowest first (unknown maximum last), then by name.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meter/pvp.h"

namespace qnvx::meter {

class MeterStore;

// Empty while the PvP data flag is off or the main actor is unknown.
std::vector<PvpPlayerEntry> build_pvp_list(MeterStore& store);
// The list's current target, if any.
std::optional<PvpPlayerEntry> pvp_target_status(MeterStore& store);
// The score lines of the players with a nickname, as (nickname, line).
std::vector<std::pair<std::string, PvpScoreLine>> pvp_scoreboard(MeterStore& store);

} // namespace qnvx::meter
