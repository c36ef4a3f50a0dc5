// damage_message.h - the game's two damage messages: 04 38 (hits) and 05 38 (damage over
// time), each decoded into DamageRecords that go to the context's capture store.
//
// Both take the message from its opcode on. Varints are the game's (varint.h), u32 values
// little-endian. A 04 38 message holds one or more records, every one after the first
// behind the separator 01 00:
//   target    varint
//   switch    varint; the low four bits of its first byte are the record's kind: 0 or 2 a
//             hit without value, 4 to 7 a hit with damage
//   reserved  varint, ignored
//   actor     varint, not 0
//   skill     u32; 3,000,000..3,099,999 becomes code * 10 + 1, then 0 and 300,000,000 or
//             more are refused (skill_bad), 1,000,000..9,999,999 too (skill_mob, a mob's)
//   one byte  skipped
//   dummy     varint; without value 1 is "MISS" and 6 "RESIST"; with damage 3 is CRITICAL
//   block     with damage only: 8, 12, 10 or 14 bytes for kinds 4 to 7; kinds 5 to 7 read
//             the specials of its byte 0 and the direction of its byte 2
//   tail1     varint, only logged
//   tail2     varint, the damage ("old" layout)
//   tail3     varint, only when tail1 is 0: then the damage ("shifted") when it is not 0
//             and the varint after it lies in 1..25
//   per hit   optional: a count in 1..25 and as many equal varints, after tail2 or tail3
// A hit without value ends the message: it goes to the sink as such (unless on a shadow
// context) and is not recorded; every recorded hit of a combat context also goes to the sink
// as a cooldown hit. Damage above 99,999,999 is refused, as are the other
// implausible numbers: the first bad field ends the message with its reason, and the
// records before it stay recorded. A 05 38 message holds target varint, flags u8 (0x02:
// it carries damage), actor varint (not 0), one ignored varint, skill u32 and damage varint.
//
// Every record counts its kind and every hit without value its dummy value in the context's
// diagnostics (decode_diagnostics.h), where failures and parsed damage are noted too.
//
// Skill codes are normalised for the statistics: 100,000,000 and more are divided by 100,
// 30,000,000..30,999,999 stay, anything else is rounded down to a multiple of 10,000.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "capture/damage_record.h"
#include "capture/decoder_context.h"

namespace qnvx::capture {

// True when at least one record with damage was decoded and recorded.
bool parse_damage(DecoderContext& ctx, std::span<const std::uint8_t> payload);
// True for a well-formed message, with or without a record.
bool parse_dot_damage(DecoderContext& ctx, std::span<const std::uint8_t> payload);

std::uint32_t normalize_skill_code(std::uint32_t code);

// Adds the names of special-hit codes 0..9 to `names`, in the order of the codes; other codes
// have none. Written into the record in place: a returned list would be moved into it again.
void add_special_names(SpecialNames& names, std::span<const std::uint8_t> codes);

// Up to `n` varints from `pos`, stopping at the first incomplete one.
std::vector<std::uint32_t> read_tail_values(std::span<const std::uint8_t> payload, std::size_t pos,
                                            std::size_t n);

struct PerHits {
  std::uint32_t value = 0; // each of the `count` values
  std::uint32_t count = 0;
  std::uint64_t sum = 0;
  std::size_t next = 0; // where the next record may start
};
// A count in 1..25 followed by that many complete varints, all equal to the first and not
// 0; otherwise no values (count 0) and `next` = pos.
PerHits read_per_hits(std::span<const std::uint8_t> payload, std::size_t pos);

} // namespace qnvx::capture
