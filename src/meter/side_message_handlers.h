// side_message_handlers.h - the meter service's handlers of the decoder's side messages: life
// and death, rage and buffs (the identity and roster handlers are in identity_events.h).
//
// The decoders' sink (meter_event_sink.h) calls them on the packet dispatch thread whether or not
// the meter engine exists. The alive handler is built; until the deaths and buffs of the meter
// service are built, every other handler keeps its call as a line of text so tests can read
// what reached it: at most 1,024 lines since the last take.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/buffs.h"

namespace qnvx::meter {

// MAIN_DEAD_LATCH: the main actor's death was handled; seeing him alive clears it, so that his
// next death is handled again.
inline std::atomic<bool> MAIN_DEAD_LATCH{false};

void on_entity_death(std::uint32_t entity);
// The entity was seen alive: the latch of the main actor's death and its dead mark go.
void on_entity_alive(std::uint32_t entity);
void on_rage_update(std::uint32_t actor, std::int32_t rage, bool max_rage_present,
                    std::int32_t max_rage);
std::optional<BuffEvent> on_buff_update(std::uint32_t target, std::uint32_t actor,
                                        std::uint32_t skill_code, std::uint32_t duration_ms,
                                        bool fresh, bool server_expiry_present,
                                        std::uint64_t server_expiry_ms);
// A resource-driven buff without a duration.
std::optional<BuffEvent> on_permanent_buff(std::uint32_t target, std::uint32_t actor,
                                           std::uint32_t skill_code);
// Ends the entity's permanent buffs.
void on_buffs_removed(std::uint32_t entity);

std::vector<std::string> take_side_handler_calls();

} // namespace qnvx::meter
