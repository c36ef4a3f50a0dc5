#include "capture/parser/damage_message.h"

#include <array>
#include <expected>
#include <optional>
#include <string_view>

#include <fmt/ranges.h>

#include "base/debug_log.h"
#include "capture/capture_store.h"
#include "capture/decode_diagnostics.h"
#include "capture/field_reader.h"
#include "capture/hex_text.h"
#include "capture/opcode_dispatch.h"
#include "capture/payload_hash.h"
#include "capture/varint.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Failure = DamageFailure;

constexpr std::array<std::string_view, 10> kSpecialNames{
    "BACK",  "FRONT",    "PARRY",        "PERFECT",   "DOUBLE",
    "SMITE", "CRITICAL", "SHIELD_BLOCK", "IRON_WALL", "PERFECT_BLOCK"};
enum Special : std::uint8_t {
  back = 0,
  front = 1,
  parry = 2,
  perfect = 3,
  double_hit = 4,
  smite = 5,
  critical = 6,
  shield_block = 7,
  iron_wall = 8,
  perfect_block = 9,
};
// The bits of detail-block byte 0, in the order their specials are listed.
constexpr std::array<std::pair<std::uint8_t, Special>, 7> kBlockBits{{{0x01, shield_block},
                                                                      {0x02, parry},
                                                                      {0x04, perfect},
                                                                      {0x08, double_hit},
                                                                      {0x10, iron_wall},
                                                                      {0x20, smite},
                                                                      {0x40, perfect_block}}};
constexpr std::array<std::size_t, 4> kBlockLength{8, 12, 10, 14}; // kinds 4, 5, 6, 7
constexpr std::size_t kBlockDirection = 2;
constexpr std::uint8_t kDirectionFront = 2, kDirectionBack = 1;

constexpr std::uint32_t kDummyMiss = 1, kDummyResist = 6, kDummyCritical = 3;
constexpr std::uint32_t kMaxPerHits = 25;
constexpr std::uint64_t kMaxDamage = 99'999'999;
constexpr std::size_t kLoggedTailValues = 12;
constexpr std::uint8_t kDotCarriesDamage = 0x02;

bool starts_with(Bytes payload, std::uint8_t op0) {
  return payload.size() >= 2 && payload[0] == op0 && payload[1] == 0x38;
}

// What the damage line shows beside the record.
struct TailLog {
  std::string_view mode = "old";
  std::uint32_t tail1 = 0;
  std::uint32_t tail2 = 0;
  std::vector<std::uint32_t> values;
  std::uint32_t hit_count_field = 0;
  std::vector<std::uint32_t> per_hits;
};

struct ReadRecord {
  DamageRecord record;
  bool no_value = false; // a hit without value: the specials hold "MISS" or "RESIST" alone
  std::size_t next = 0;
  TailLog log; // filled in debug mode only
};

std::expected<std::uint32_t, Failure> read_skill(FieldReader& r) {
  auto raw = r.u32();
  if (!raw) return std::unexpected(Failure::trunc_skill);
  std::uint32_t code = *raw;
  if (code >= 3'000'000 && code <= 3'099'999) code = code * 10 + 1;
  if (code == 0 || code >= 300'000'000) return std::unexpected(Failure::skill_bad);
  if (code >= 1'000'000 && code <= 9'999'999) return std::unexpected(Failure::skill_mob);
  return code;
}

// The special codes of one record, in their order, kept in place: at most one of each.
struct SpecialCodes {
  std::array<std::uint8_t, kSpecialNames.size()> codes{};
  std::size_t size = 0;

  void push_back(std::uint8_t code) { codes[size++] = code; }
  std::span<const std::uint8_t> listed() const { return std::span(codes).first(size); }
};

// The specials of a detail block of kind 5, 6 or 7 that lies whole within the payload.
void read_block_specials(Bytes block, SpecialCodes& codes) {
  for (auto [bit, special] : kBlockBits)
    if (block[0] & bit) codes.push_back(special);
  if (block[kBlockDirection] == kDirectionFront) codes.push_back(front);
  if (block[kBlockDirection] == kDirectionBack) codes.push_back(back);
}

// The tails of a record with damage, from tail1 on: the damage, the per-hit values and
// where the next record starts.
std::expected<void, Failure> read_tails(FieldReader& r, ReadRecord& out) {
  const std::size_t tail_start = r.pos;
  const auto tail1 = r.varint();
  if (!tail1) return std::unexpected(Failure::trunc_tail1);
  const auto tail2 = r.varint();
  if (!tail2) return std::unexpected(Failure::trunc_tail2);
  std::uint32_t damage = *tail2;
  bool shifted = false;
  std::size_t per_hit_start = r.pos;
  if (*tail1 == 0) {
    const auto tail3 = r.varint();
    if (!tail3) return std::unexpected(Failure::trunc_tail3);
    const auto after = read_varint(r.bytes, r.pos);
    shifted = *tail3 != 0 && after && after->value >= 1 && after->value <= kMaxPerHits;
    if (shifted) {
      damage = *tail3;
      per_hit_start = r.pos;
    }
  }
  PerHits hits = read_per_hits(r.bytes, per_hit_start);
  if (damage > kMaxDamage) return std::unexpected(Failure::damage_absurd);
  out.record.damage = damage;
  out.record.multi_hit_count = hits.count;
  out.record.multi_hit_damage = hits.sum;
  out.next = hits.next;
  if (base::DEBUG_MODE) {
    const auto count_field = read_varint(r.bytes, per_hit_start);
    out.log = {shifted ? "shifted" : "old",
               *tail1,
               *tail2,
               read_tail_values(r.bytes, tail_start, kLoggedTailValues),
               count_field ? count_field->value : 0,
               std::vector<std::uint32_t>(hits.count, hits.value)};
  }
  return {};
}

// Reads into the caller's record, which a returned one would be moved into once more.
std::expected<void, Failure> read_record(DecodeDiagnostics& d, Bytes payload, std::size_t pos,
                                         ReadRecord& out) {
  FieldReader r{payload, pos};
  DamageRecord& rec = out.record;
  const auto target = r.varint();
  if (!target) return std::unexpected(Failure::trunc_target);
  const std::size_t switch_at = r.pos;
  if (!r.varint()) return std::unexpected(Failure::trunc_switch);
  const std::uint8_t kind = payload[switch_at] & 0x0F;
  d.switch_low4[kind].fetch_add(1, std::memory_order_relaxed);
  if (!r.varint()) return std::unexpected(Failure::trunc_reserved);
  const auto actor = r.varint();
  if (!actor) return std::unexpected(Failure::trunc_actor);
  if (*actor == 0) return std::unexpected(Failure::actor0);
  const auto skill = read_skill(r);
  if (!skill) return std::unexpected(skill.error());
  const auto dummy = r.u8() ? r.varint() : std::nullopt;
  if (!dummy) return std::unexpected(Failure::trunc_dummy);
  rec.target_id = *target;
  rec.actor_id = *actor;
  rec.ori_skill_code = *skill;
  rec.skill_code = normalize_skill_code(*skill);

  if (kind == 0 || kind == 2) {
    if (*dummy < d.novalue_type.size())
      d.novalue_type[*dummy].fetch_add(1, std::memory_order_relaxed);
    if (*dummy != kDummyMiss && *dummy != kDummyResist) return std::unexpected(Failure::no_value);
    rec.specials.push_back(*dummy == kDummyMiss ? "MISS" : "RESIST");
    out.no_value = true;
    return {};
  }
  if (kind < 4 || kind > 7) return std::unexpected(Failure::switch_unsupported);

  SpecialCodes codes;
  const std::size_t block_length = kBlockLength[kind - 4];
  if (kind != 4 && r.pos + block_length <= payload.size())
    read_block_specials(payload.subspan(r.pos, block_length), codes);
  if (*dummy == kDummyCritical) codes.push_back(critical);
  r.pos += block_length;
  if (auto tails = read_tails(r, out); !tails) return std::unexpected(tails.error());
  add_special_names(rec.specials, codes.listed());
  rec.is_critical = *dummy == kDummyCritical;
  return {};
}

// The run's wall clock for a hit that reaches the sink; a shadow store's hits need none.
std::uint64_t wall_ms_of(DecoderContext& ctx) {
  return ctx.store->shadow ? 0 : run_wall_ms(ctx);
}

void log_no_value(const DecoderContext& ctx, const DamageRecord& rec, Bytes payload) {
  base::debug_log("[{}] no-damage target={} actor={} skill={} kind={} packet_hex={}", ctx.name,
                  rec.target_id, rec.actor_id, rec.skill_code, rec.specials.front(),
                  hex_spaced(payload));
}

void log_damage(const DecoderContext& ctx, const ReadRecord& read, Bytes payload) {
  const DamageRecord& rec = read.record;
  const TailLog& log = read.log;
  base::debug_log("[{}] damage target={} actor={} skill={} ori_code={} damage={} tail_mode={} "
                  "unknown={} legacy_damage={} raw_damage={} tail_values={} tail_hit_count={} "
                  "multi_hit_count={} multi_hit_damage={} per_hits={} specials={} packet_len={} "
                  "packet_hex={}",
                  ctx.name, rec.target_id, rec.actor_id, rec.skill_code, rec.ori_skill_code,
                  rec.damage, log.mode, log.tail1, log.tail2, rec.damage, log.values,
                  log.hit_count_field, rec.multi_hit_count, rec.multi_hit_damage, log.per_hits,
                  rec.specials, payload.size(), hex_spaced(payload));
}

} // namespace

std::uint32_t normalize_skill_code(std::uint32_t code) {
  if (code >= 100'000'000) return code / 100;
  if (code >= 30'000'000 && code <= 30'999'999) return code;
  return code / 10'000 * 10'000;
}

void add_special_names(SpecialNames& names, std::span<const std::uint8_t> codes) {
  for (std::uint8_t code : codes)
    if (code < kSpecialNames.size()) names.push_back(kSpecialNames[code]);
}

std::vector<std::uint32_t> read_tail_values(Bytes payload, std::size_t pos, std::size_t n) {
  FieldReader r{payload, pos};
  std::vector<std::uint32_t> values;
  while (values.size() < n)
    if (auto v = r.varint())
      values.push_back(*v);
    else
      break;
  return values;
}

PerHits read_per_hits(Bytes payload, std::size_t pos) {
  FieldReader r{payload, pos};
  const auto count = r.varint();
  if (!count || *count < 1 || *count > kMaxPerHits) return {0, 0, 0, pos};
  PerHits hits;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto v = r.varint();
    if (!v || (i > 0 && *v != hits.value)) return {0, 0, 0, pos};
    hits.value = *v;
    hits.sum += *v;
  }
  if (hits.value == 0) return {0, 0, 0, pos};
  hits.count = *count;
  hits.next = r.pos;
  return hits;
}

bool parse_damage(DecoderContext& ctx, Bytes payload) {
  DecodeDiagnostics& d = *ctx.diagnostics;
  auto fail = [&](Failure reason) {
    note_damage_failure(d, ctx.name, ctx.locked, reason, payload);
  };
  if (!starts_with(payload, 0x04)) {
    fail(Failure::wrong_opcode);
    return false;
  }
  bool decoded = false;
  // One per message, taken when the first record needs it.
  std::optional<std::uint64_t> hash;
  for (std::size_t pos = 2; pos < payload.size();) {
    if (payload.size() - pos >= 2 && payload[pos] == 0x01 && payload[pos + 1] == 0x00) {
      pos += 2;
      if (pos >= payload.size()) {
        fail(Failure::trunc_target);
        break;
      }
    } else if (decoded) {
      break;
    }
    ReadRecord read;
    if (auto done = read_record(d, payload, pos, read); !done) {
      fail(done.error());
      break;
    }
    if (read.no_value) {
      if (!ctx.shadow) ctx.sink->on_hit_without_value(read.record);
      if (base::DEBUG_MODE) log_no_value(ctx, read.record, payload);
      break;
    }
    const DamageRecord& rec = read.record;
    note_damage_packet(*ctx.diagnostics, ctx.name, ctx.damage_entry, rec.damage);
    record_damage(*ctx.store, *ctx.sink, rec, wall_ms_of(ctx));
    if (!ctx.shadow) {
      if (!hash) hash = payload_hash(payload);
      ctx.sink->on_cooldown_hit({rec.actor_id, rec.ori_skill_code, *hash, run_wall_ms(ctx)});
    }
    if (base::DEBUG_MODE) log_damage(ctx, read, payload);
    decoded = true;
    pos = read.next;
  }
  return decoded;
}

bool parse_dot_damage(DecoderContext& ctx, Bytes payload) {
  if (!starts_with(payload, 0x05) || payload.size() < 3) return false;
  FieldReader r{payload, 2};
  const auto target = r.varint();
  const auto flags = target ? r.u8() : std::nullopt;
  const auto actor = flags ? r.varint() : std::nullopt;
  if (!actor || *actor == 0 || !r.varint()) return false;
  const auto skill = r.u32();
  const auto damage = skill ? r.varint() : std::nullopt;
  if (!damage) return false;
  if (!(*flags & kDotCarriesDamage)) return true;
  const DamageRecord rec{.specials = {},
                         .damage = *damage,
                         .target_id = *target,
                         .actor_id = *actor,
                         .skill_code = normalize_skill_code(*skill),
                         .ori_skill_code = *skill,
                         .is_dot = true};
  note_damage_packet(*ctx.diagnostics, ctx.name, ctx.damage_entry, rec.damage);
  record_damage(*ctx.store, *ctx.sink, rec, wall_ms_of(ctx));
  if (base::DEBUG_MODE)
    base::debug_log("[{}] dot target={} actor={} skill={} ori_code={}, damage={}", ctx.name,
                    rec.target_id, rec.actor_id, rec.skill_code, rec.ori_skill_code, rec.damage);
  return true;
}

} // namespace qnvx::capture
