// side_messages.h - the parsers of the game's side messages: hit points, summons, mob
// spawns and zone changes; buffs, the party roster, character names and combat power; and
// the aether values that may stand inside any message.
//
// Each takes one message from its opcode on and answers whether it recognised it. They
// come with the side-message decoding and recognise nothing yet.
#pragma once

#include <cstdint>
#include <span>

namespace qnvx::capture {

using Payload = std::span<const std::uint8_t>;

bool parse_hp_update(Payload payload);        // 00 8D
bool parse_hp_authoritative(Payload payload); // 1B 92
bool parse_entity_info(Payload payload);      // 21 8D, diagnostics only
bool parse_summon(Payload payload);           // 04 8D
bool parse_mob_spawn(Payload payload);        // 41 36
bool parse_zone_change(Payload payload);      // 23 36
bool parse_buff_add(Payload payload);         // 2A 38, 2B 38
bool parse_buff_remove(Payload payload);      // 2C 38
bool parse_party_roster(Payload payload);     // 02 97
bool parse_character_name(Payload payload);   // 45 36
bool parse_combat_power(Payload payload);     // 56 36

// Any message: whether it holds aether values.
bool scan_aether_values(Payload payload);
// 0B 61 and 0C 61: the raw line, with what the scan found.
void log_aether_raw(Payload payload, bool found);

} // namespace qnvx::capture
