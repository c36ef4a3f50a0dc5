// side_messages.h - the parsers of the game's side messages: hit points, summons, mob
// spawns and zone changes; buffs, character names and combat power; and the aether values
// that may stand inside any message. The party roster has its own module
// (party_roster_message.h).
//
// Each takes one message from its opcode on and answers whether it recognised it; a message
// of another layout is ignored, at most with a debug line, and never read past its end.
// What they decode goes to the sink as game_events.h records. Lines that
// can come at packet rate are capped: "first five, then every hundredth" counts every
// message and writes when the count is at most 5 or a multiple of 100. What the hit-point
// and entity parsers remember for their lines and throttles is a SideMessageNotes, one per
// capture (its decoding diagnostics hold it, decode_diagnostics.h).
//
//   00 8D  id varint (>= 100), then at F: 02 01 00 and hp as u32 + one high byte (fast), or
//          a flags byte: bit 0 a list of (kind u8, i32) entries, at most 5 (kind 2 rage,
//          9 max rage), bit 1 a list of (kind u8, i64), at most 9 (kind 0 hp, 7 max hp);
//          flags 0 or a list that does not fit: varint, varint, hp u32 <= 1,000,000,000
//   1B 92  id varint (100..9,999,999), current varint, max varint (1..50,000,000)
//   21 8D  id varint, optional type varint and tail byte: one line per id and 500 ms
//   04 8D  summon varint (>= 100), 00 00 00 00, owner varint (not the summon)
//   41 36  target varint; the mob code is the u24 before the first 00 40 02; a summon
//          owner u16 stands 3 bytes into the first 07 02 06 after eight FF bytes
//   23 36 00  zone change
//   2A 38, 2B 38  target varint, two bytes, varint, code u32 (2B 38 may have one byte), then
//          duration u32 (FF FF FF FF: permanent), 4 bytes, server expiry u64 ms, actor varint
//   2C 38  entity varint, count varint, count x three varints (the middle one a buff code)
//   45 36  id varint, two varints, a byte, then a name (varint length) at one of five offsets
//   56 36  combat power u32 (1..10,000,000)
//   aether 08 01 87 93 03 bonus varint, or 0C 01 87 93 03 base varint, bonus varint
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>

#include "capture/game_events.h"

namespace qnvx::capture {

using Payload = std::span<const std::uint8_t>;

inline constexpr std::size_t kHpTailOffsets = 4; // F + 7 .. F + 10 of the 00 8D fast path

// The byte values seen at the four offsets after a fast hit-point value, reported every 256th
// message and at least once a minute.
struct HpTailHistograms {
  std::array<std::array<std::atomic<std::uint64_t>, 256>, kHpTailOffsets> counts{};
  std::atomic<std::uint64_t> full{0};
  std::atomic<std::uint64_t> calls{0};
  std::atomic<std::uint64_t> last_report_s{0}; // Unix seconds
};

// What the side-message parsers count and remember between messages, for their lines. Only the
// capture's dispatch thread parses, so it is the counters' one writer; other threads may read.
struct SideMessageNotes {
  // "First five, then every hundredth", one count per line.
  std::atomic<std::uint64_t> unparsed{0}, not_parsed{0}, generic{0}, negative_hp{0};
  // Three big-hp lines a second: the second of the last line and the lines in it.
  std::atomic<std::uint64_t> big_hp_second{0};
  std::atomic<std::uint32_t> big_hp_lines{0};
  HpTailHistograms tails;
  // 21 8D: when each id's record was last let through (emptied past 256 ids).
  std::mutex entity_mutex;
  std::unordered_map<std::uint32_t, std::chrono::nanoseconds> entity_accepted_at;
};

bool parse_hp_update(SideMessageNotes& notes, GameEventSink& sink, Payload payload); // 00 8D
bool parse_hp_authoritative(GameEventSink& sink, Payload payload);                   // 1B 92
// 21 8D, diagnostics only
bool parse_entity_info(SideMessageNotes& notes, GameEventSink& sink, Payload payload);
bool parse_summon(GameEventSink& sink, Payload payload);         // 04 8D
bool parse_mob_spawn(GameEventSink& sink, Payload payload);      // 41 36
bool parse_zone_change(GameEventSink& sink, Payload payload);    // 23 36
bool parse_buff_add(GameEventSink& sink, Payload payload);       // 2A 38, 2B 38
bool parse_buff_remove(GameEventSink& sink, Payload payload);    // 2C 38
bool parse_character_name(GameEventSink& sink, Payload payload); // 45 36
bool parse_combat_power(GameEventSink& sink, Payload payload);   // 56 36

// Any message: whether it holds aether values.
bool scan_aether_values(GameEventSink& sink, Payload payload);
// Where the aether mark lies in the bytes of one walk over messages (a decode pass, a bundle's
// plain bytes): searched for once, over all of them, instead of within every message. A
// message is scanned only when the next mark ahead of it starts within it.
struct AetherMarks {
  Payload walked;
  // The first mark at or after the message asked about last, or the end. 0 before the first
  // search, which the first message then starts: a message begins after its length field, so
  // past the walk's first byte (one that did not would be scanned whole, to the same result).
  std::size_t next = 0;
};
// Moves `marks.next` to the first mark at or after `at` in the walked bytes.
void find_aether_mark(AetherMarks& marks, std::size_t at);
// The same scan for a message within `marks.walked`; inline, as every message asks.
inline bool scan_walked_aether_values(GameEventSink& sink, AetherMarks& marks, Payload payload) {
  constexpr std::size_t kMarkSize = 4;
  if (payload.size() < 8) return false;
  const auto at = static_cast<std::size_t>(payload.data() - marks.walked.data());
  if (marks.next < at) find_aether_mark(marks, at);
  if (marks.next + kMarkSize > at + payload.size()) return false;
  return scan_aether_values(sink, payload);
}
// 0B 61 and 0C 61: the raw line, with what the scan found.
void log_aether_raw(Payload payload, bool found);

} // namespace qnvx::capture
