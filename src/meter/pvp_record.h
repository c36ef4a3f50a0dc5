// pvp_record.h - a finished PvP fight as one PvP history record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "history/history_store.h"
#include "meter/pvp.h"

namespace qnvx::meter {

// The record of the fight, or none when it holds no damage: one target, the opponent, and the
// players that hit him, shown like a PvE fight. Takes no lock.
std::optional<history::HistoryRecord>
compute_pvp_record(const PvpFight& fight, std::optional<std::uint32_t> main_actor_id,
                   const std::optional<std::string>& main_actor_name,
                   const std::unordered_map<std::uint32_t, std::string>& nicknames);

} // namespace qnvx::meter
