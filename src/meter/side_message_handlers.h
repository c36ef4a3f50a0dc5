// side_message_handlers.h - the meter service's handlers of the decoder's side messages: life
// and death, rage, mob codes, buffs, the party roster and names.
//
// The decoder calls them on the packet dispatch thread whether or not the meter engine
// exists; without it they leave the combat store alone. Until the meter service is built the
// handlers whose work the store already offers do that work (mob codes, the roster, names),
// and every handler keeps its call as a line of text so tests can read what reached it: at
// most 1,024 lines since the last take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/party.h"

namespace qnvx::meter {

// What a buff change produced for the pages.
struct BuffEvent {
  std::uint32_t target_id = 0;
  std::uint32_t actor_id = 0;
  std::uint32_t skill_code = 0;
  std::uint64_t last_start_ms = 0; // local, Unix ms
  std::uint64_t last_end_ms = 0;
  bool active = false;
  std::uint32_t stack = 0; // layers held
};

// The store's main actor; none without the engine or a main actor.
std::optional<std::uint32_t> current_main_actor_id();
void on_entity_death(std::uint32_t entity);
void on_entity_alive(std::uint32_t entity);
void on_rage_update(std::uint32_t actor, std::int32_t rage, bool max_rage_present,
                    std::int32_t max_rage);
void on_mob_registered(std::uint32_t entity, std::uint32_t mob_code);
std::optional<BuffEvent> on_buff_update(std::uint32_t target, std::uint32_t actor,
                                        std::uint32_t skill_code, std::uint32_t duration_ms,
                                        bool fresh, bool server_expiry_present,
                                        std::uint64_t server_expiry_ms);
// A resource-driven buff without a duration.
std::optional<BuffEvent> on_permanent_buff(std::uint32_t target, std::uint32_t actor,
                                           std::uint32_t skill_code);
// Ends the entity's permanent buffs.
void on_buffs_removed(std::uint32_t entity);
void on_party_roster(const std::vector<RosterMember>& members, bool complete, std::uint32_t dungeon,
                     const std::string& party);
// Names the entity; the main actor follows its name to a new id.
void reidentify_main_actor_by_name(std::uint32_t entity, const std::string& name);

std::vector<std::string> take_side_handler_calls();

} // namespace qnvx::meter
