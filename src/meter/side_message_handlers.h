// side_message_handlers.h - the meter service's handlers of the decoder's side messages: life
// and death, rage and buffs (the identity and roster handlers are in identity_events.h).
//
// The decoders' sink (meter_event_sink.h) calls them on the packet dispatch thread whether or not
// the meter engine exists; without it they do nothing. Each updates the combat store and tells
// the pages what changed: "meter-buff" (a buff's state), "fx-clear" (the main actor died),
// "meter-pvp-death" (a counted PvP death) and "meter-killstreak" (a kill of the main actor),
// with the streak voice from a streak of 2 and the streak archived when the main actor dies
// with one. The main actor's own buffs are sent only for the families of the buff templates or
// of the sense watch list, and none while the main actor is unknown; buffs that others put on
// the current target or on a boss are sent as they come.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/buffs.h"
#include "meter/kill_feed.h"
#include "meter/pvp.h"
#include "meter/pvp_deaths.h"

namespace qnvx::meter {

// MAIN_DEAD_LATCH: the main actor's death was handled; seeing him alive clears it, so that his
// next death is handled again.
inline std::atomic<bool> MAIN_DEAD_LATCH{false};
// NO_MAIN_WARNED: the line that own buffs go unsent while the main actor is unknown was
// written; it is written once per process.
inline std::atomic<bool> NO_MAIN_WARNED{false};

void on_entity_death(std::uint32_t entity);
// The entity was seen alive: the latch of the main actor's death and its dead mark go.
void on_entity_alive(std::uint32_t entity);
void on_rage_update(std::uint32_t actor, std::int32_t rage, std::optional<std::int32_t> max_rage);
// A timed buff record; the state it left (none without the engine).
std::optional<BuffEvent> on_buff_update(std::uint32_t target, std::uint32_t actor,
                                        std::uint32_t skill_code, std::uint64_t duration_ms,
                                        bool fresh, std::optional<std::uint64_t> server_expiry_ms);
// A resource-driven buff without a duration; none when ignored or without the engine.
std::optional<BuffEvent> on_permanent_buff(std::uint32_t target, std::uint32_t actor,
                                           std::uint32_t skill_code);
// Ends the entity's permanent buffs.
void on_buffs_removed(std::uint32_t entity);

// "meter-killstreak" {streak, tier, victim, feed} of a kill of the main actor, and the
// streak's voice from a streak of 2.
void announce_kill(std::uint32_t streak, const std::string& victim,
                   const std::vector<FeedEntry>& feed);
// Asks for the ended streak's archive when it held two kills or more; whether it did.
bool archive_ended_streak(const KillStreak& ended);
// "meter-pvp-death" {victim, killer name or null} of a counted death.
void post_pvp_death(std::uint32_t victim, const PvpDeath& death);

} // namespace qnvx::meter
