// damage_messages.h - the game's damage and identity messages for tests, from the opcode
// on, as the parsers take them (game_message in game_stream.h frames them for a stream).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/damage_record.h"
#include "game_stream.h"

namespace qnvx::testing {

inline Bytes varints(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (std::uint32_t v : values) {
    const Bytes b = varint_bytes(v);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

inline Bytes u32_bytes(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// One record of a 04 38 message. `tail` holds what follows the detail block: tail1, tail2,
// tail3 and the per-hit tail as they stand in the message.
struct HitRecord {
  std::uint32_t target = 900;
  Bytes switch_field = {0x04}; // the kind is the low four bits of its first byte
  std::uint32_t actor = 7;
  std::uint32_t skill = 11'020'034;
  std::uint32_t dummy = 0;
  Bytes block = Bytes(8, 0); // 8, 12, 10 or 14 bytes for kinds 4 to 7
  Bytes tail = varints({1, 500});
};

inline Bytes hit_record(const HitRecord& r) {
  return concat({varints({r.target}), r.switch_field, varints({0, r.actor}), u32_bytes(r.skill),
                 Bytes{0}, varints({r.dummy}), r.block, r.tail});
}

// A hit without value: switch kind 0 (or 2), dummy 1 ("MISS") or 6 ("RESIST").
inline HitRecord miss_record(std::uint32_t actor, std::uint32_t target, std::uint32_t dummy = 1) {
  return {.target = target,
          .switch_field = {0x00},
          .actor = actor,
          .dummy = dummy,
          .block = {},
          .tail = {}};
}

// 04 38 and the records, every one after the first behind the separator 01 00.
inline Bytes hit_message(std::initializer_list<HitRecord> records) {
  Bytes out{0x04, 0x38};
  for (const HitRecord& r : records) {
    if (out.size() > 2) out.insert(out.end(), {0x01, 0x00});
    const Bytes b = hit_record(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

struct DotRecord {
  std::uint32_t target = 900;
  std::uint8_t flags = 0x02; // 0x02: carries damage
  std::uint32_t actor = 7;
  std::uint32_t skill = 11'020'034;
  std::uint32_t damage = 300;
};

inline Bytes dot_message(const DotRecord& r) {
  return concat({Bytes{0x05, 0x38}, varints({r.target}), Bytes{r.flags}, varints({r.actor, 0}),
                 u32_bytes(r.skill), varints({r.damage})});
}

struct Identity {
  std::uint32_t actor = 7;
  std::uint8_t flags = 0x01;
  std::string_view name = "Alpha";
  std::uint16_t server_id = 2002;
  std::optional<std::uint8_t> job = 5;
};

inline Bytes identity_message(const Identity& id) {
  Bytes out = concat({Bytes{0x33, 0x36}, varints({id.actor}), Bytes{1, 2, 3, 4, id.flags},
                      Bytes{static_cast<std::uint8_t>(id.name.size())}});
  out.insert(out.end(), id.name.begin(), id.name.end());
  out.push_back(static_cast<std::uint8_t>(id.server_id));
  out.push_back(static_cast<std::uint8_t>(id.server_id >> 8));
  if (id.job) out.push_back(*id.job);
  return out;
}

// The record the parsers make of a hit on 900 (HitRecord's target) without per-hit values.
inline capture::DamageRecord decoded_hit(std::uint32_t actor, std::uint32_t skill,
                                         std::uint32_t ori_skill, std::uint64_t damage,
                                         std::vector<std::string> specials = {}) {
  const bool critical = std::ranges::find(specials, "CRITICAL") != specials.end();
  return {.specials = std::move(specials),
          .damage = damage,
          .multi_hit_damage = 0,
          .target_id = 900,
          .actor_id = actor,
          .skill_code = skill,
          .ori_skill_code = ori_skill,
          .multi_hit_count = 0,
          .is_dot = false,
          .is_critical = critical};
}

} // namespace qnvx::testing
