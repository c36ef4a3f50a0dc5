#include "capture/parser/side_messages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/ranges.h>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/json_tree.h"
#include "capture/character_names.h"
#include "capture/field_reader.h"
#include "capture/find_bytes.h"
#include "capture/hex_text.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using Bytes = std::span<const std::uint8_t>;

std::uint64_t now_unix_second() {
  return platform::clock().wall_ms() / 1000;
}

// Counts one in a counter of the notes and gives the new count. The dispatch thread is the
// notes' only writer, so a load and a store do: a locked read-modify-write, with its wait for
// the stores before it, cost more than the rest of a hit-point message's parse.
std::uint64_t count_one(std::atomic<std::uint64_t>& counter) {
  const std::uint64_t n = counter.load(std::memory_order_relaxed) + 1;
  counter.store(n, std::memory_order_relaxed);
  return n;
}

// First five, then every hundredth: the count when its line is due.
std::optional<std::uint64_t> sampled(std::atomic<std::uint64_t>& counter) {
  const std::uint64_t n = count_one(counter);
  if (n <= 5 || n % 100 == 0) return n;
  return std::nullopt;
}

// Whether `count` entries of `width` bytes fit in what is left after `pos`, in 64 bits so
// that a huge declared count cannot wrap around.
bool entries_fit(Bytes bytes, std::size_t pos, std::uint32_t count, std::size_t width) {
  return pos <= bytes.size() && std::uint64_t{count} * width <= bytes.size() - pos;
}

Bytes bytes_from(Bytes bytes, std::size_t pos) {
  return bytes.subspan(std::min(pos, bytes.size()));
}

// The byte at `pos`, 255 past the end, as the 00 8D lines print it.
std::uint8_t byte_or_ff(Bytes bytes, std::size_t pos) {
  return pos < bytes.size() ? bytes[pos] : 0xFF;
}

// ---- 00 8D ----------------------------------------------------------------------------------

constexpr std::size_t kHpLoggedBytes = 24;
constexpr std::uint64_t kBigHp = 50'000'000;
constexpr std::uint32_t kBigHpLinesPerSecond = 3;
constexpr std::uint32_t kLegacyMaxHp = 1'000'000'000;
constexpr std::array<std::uint8_t, 3> kFastHpTag{0x02, 0x01, 0x00};

void report_tail_distribution(HpTailHistograms& h, std::uint64_t calls) {
  const std::uint64_t full = h.full.load();
  for (std::size_t k = 0; k < kHpTailOffsets; ++k) {
    std::uint64_t sum = 0;
    for (const auto& c : h.counts[k])
      sum += c.load();
    base::debug_log("[HP8D] tail_dist off=+{} sum={} hits={} full={} truncated={}", k + 7, sum,
                    calls, full, calls > full ? calls - full : 0);
    for (std::size_t v = 0; v < 256; ++v)
      if (const std::uint64_t c = h.counts[k][v].load())
        base::debug_log("[HP8D] tail_dist off=+{} v={} c={} sum={} hits={}", k + 7, v, c, sum,
                        calls);
  }
}

void record_tail_distribution(HpTailHistograms& h, Bytes payload, std::size_t f) {
  std::size_t inside = 0;
  for (std::size_t k = 0; k < kHpTailOffsets; ++k)
    if (f + 7 + k < payload.size()) {
      count_one(h.counts[k][payload[f + 7 + k]]);
      ++inside;
    }
  if (inside == kHpTailOffsets) count_one(h.full);
  const std::uint64_t calls = count_one(h.calls);
  const std::uint64_t now = now_unix_second();
  if (calls % 256 != 0 && now < h.last_report_s.load() + 60) return;
  h.last_report_s.store(now);
  if (base::DEBUG_MODE) report_tail_distribution(h, calls);
}

void log_big_hp(SideMessageNotes& notes, std::uint32_t id, std::uint64_t hp, Bytes payload) {
  const std::uint64_t now = now_unix_second();
  if (notes.big_hp_second.exchange(now) != now) notes.big_hp_lines.store(0);
  if (notes.big_hp_lines.fetch_add(1) >= kBigHpLinesPerSecond) return;
  if (base::DEBUG_MODE)
    base::debug_log("[METER-HP-FOR] big-hp raw tid={} hp={} len={} hex={}", id, hp, payload.size(),
                    hex_spaced(payload, 64));
}

void log_not_parsed(SideMessageNotes& notes, std::string_view reason, Bytes payload,
                    std::size_t f) {
  const auto n = sampled(notes.not_parsed);
  if (n && base::DEBUG_MODE)
    base::debug_log("[HP8D] not_parsed n={} reason={} flags=0x{:02X} len={} hex={}", *n, reason,
                    byte_or_ff(payload, f), payload.size(),
                    hex_spaced(bytes_from(payload, f), kHpLoggedBytes));
}

bool parse_legacy_hp(GameEventSink& sink, std::uint32_t id, Bytes payload, std::size_t f) {
  FieldReader r{payload, f + 1};
  const auto first = r.varint();
  const auto second = first ? r.varint() : std::nullopt;
  const auto hp = second ? r.u32() : std::nullopt;
  if (!hp || *hp > kLegacyMaxHp) return false;
  sink.on_hp({id, *hp, false});
  return true;
}

struct GenericHp {
  std::optional<std::int64_t> hp;
  std::optional<std::int64_t> max_hp;
  std::optional<std::int32_t> rage;
  std::optional<std::int32_t> max_rage;
};

// One list of (kind u8, value) entries: a varint count of at most `limit`, all of them within
// the message. The last entry of a kind wins.
template <class Value>
bool read_hp_list(FieldReader& r, std::size_t limit,
                  const std::array<std::pair<std::uint8_t, std::optional<Value>*>, 2>& kinds) {
  const auto count = r.varint();
  constexpr std::size_t kWidth = 1 + sizeof(Value);
  if (!count || *count > limit || !entries_fit(r.bytes, r.pos, *count, kWidth)) return false;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint8_t kind = r.bytes[r.pos];
    const auto raw = read_le<std::make_unsigned_t<Value>>(r.bytes, r.pos + 1);
    r.pos += kWidth;
    for (auto [k, field] : kinds)
      if (k == kind) *field = static_cast<Value>(*raw);
  }
  return true;
}

bool parse_generic_hp(SideMessageNotes& notes, GameEventSink& sink, std::uint32_t id, Bytes payload,
                      std::size_t f) {
  const std::uint8_t flags = payload[f];
  GenericHp g;
  FieldReader r{payload, f + 1};
  bool read = true;
  if (flags & 0x01) read = read_hp_list<std::int32_t>(r, 5, {{{2, &g.rage}, {9, &g.max_rage}}});
  if (read && (flags & 0x02))
    read = read_hp_list<std::int64_t>(r, 9, {{{0, &g.hp}, {7, &g.max_hp}}});
  if (!read) {
    log_not_parsed(notes, "generic-fail", payload, f);
    return parse_legacy_hp(sink, id, payload, f);
  }
  const auto n = sampled(notes.generic);
  if (n && base::DEBUG_MODE)
    base::debug_log("[HP8D] generic n={} actor={} flags=0x{:02X} rage={} max_rage={} hp={} "
                    "max_hp={} complete={}",
                    *n, id, flags, base::debug_form(g.rage), base::debug_form(g.max_rage),
                    base::debug_form(g.hp), base::debug_form(g.max_hp), r.pos == payload.size());
  if (g.hp && *g.hp < 0) {
    const auto skipped = sampled(notes.negative_hp);
    if (skipped && base::DEBUG_MODE)
      base::debug_log("[HP8D] neg_hp_skipped n={} actor={} hp={}（不发布生死，只发布 hp>=0）",
                      *skipped, id, *g.hp);
  } else if (g.hp) {
    sink.on_hp({id, static_cast<std::uint64_t>(*g.hp), false});
  }
  if (g.rage) sink.on_rage({id, *g.rage, g.max_rage});
  return true;
}

// The layouts after the id, out of line: most messages of the kind are refused before them,
// and their parse then saves two registers instead of six and keeps a small frame.
[[gnu::noinline]] bool parse_fast_hp(SideMessageNotes& notes, GameEventSink& sink, std::uint32_t id,
                                     Bytes payload, std::size_t f) {
  record_tail_distribution(notes.tails, payload, f);
  if (payload.size() < f + 8) return false;
  const std::uint64_t hp = *read_le<std::uint32_t>(payload, f + 3) | std::uint64_t{payload[f + 7]}
                                                                         << 32;
  if (hp > kBigHp) log_big_hp(notes, id, hp, payload);
  sink.on_hp({id, hp, true});
  return true;
}

[[gnu::noinline]] bool parse_flagged_hp(SideMessageNotes& notes, GameEventSink& sink,
                                        std::uint32_t id, Bytes payload, std::size_t f) {
  if (payload[f] == 0) {
    log_not_parsed(notes, "flags0", payload, f);
    return parse_legacy_hp(sink, id, payload, f);
  }
  return parse_generic_hp(notes, sink, id, payload, f);
}

[[gnu::noinline, gnu::cold]] void log_unparsed(std::uint64_t n, Bytes payload, std::size_t f) {
  base::debug_log("[HP8D] unparsed n={} flags=0x{:02X} count={} tag={:02X} len={} hex={}", n,
                  byte_or_ff(payload, f), byte_or_ff(payload, f + 1), byte_or_ff(payload, f + 2),
                  payload.size(), hex_spaced(bytes_from(payload, f), kHpLoggedBytes));
}

// ---- 21 8D ----------------------------------------------------------------------------------

constexpr std::size_t kEntityThrottleLimit = 256;
constexpr std::chrono::nanoseconds kEntityThrottle = 500ms;

// Whether the id's line may come now; the map is emptied once it outgrows its limit.
bool entity_line_due(SideMessageNotes& notes, std::uint32_t id) {
  const auto now = platform::clock().monotonic();
  std::lock_guard lock(notes.entity_mutex);
  auto& accepted_at = notes.entity_accepted_at;
  if (accepted_at.size() > kEntityThrottleLimit) accepted_at.clear();
  const auto [at, added] = accepted_at.try_emplace(id, now);
  if (!added && now - at->second < kEntityThrottle) return false;
  at->second = now;
  return true;
}

// ---- 41 36 ----------------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 3> kMobMarker{0x00, 0x40, 0x02};
constexpr std::array<std::uint8_t, 8> kSummonTailStart{0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 3> kSummonOwnerTag{0x07, 0x02, 0x06};
constexpr std::uint32_t kLargestPlainSummonKey = 1'000'000;

// The owner named in the FF x 8 ... 07 02 06 tail binds the target as its summon.
bool bind_summon_tail(GameEventSink& sink, std::uint32_t target, Bytes payload) {
  const std::uint32_t key = target <= kLargestPlainSummonKey ? target : (target & 0x3FFF) | 0x4000;
  if (payload.size() < 8) return false;
  const auto start = find_bytes(payload, kSummonTailStart);
  if (!start || payload.size() - (*start + 8) < 3) return false;
  const auto tag = find_bytes(payload, kSummonOwnerTag, *start + 8);
  if (!tag) return false;
  const auto owner = read_le<std::uint16_t>(payload, *tag + 3);
  if (!owner || *owner == 0 || *owner == key) return false;
  sink.on_summon({*owner, key});
  return true;
}

// ---- 2A 38, 2B 38, 2C 38 --------------------------------------------------------------------

constexpr std::size_t kBuffLoggedBytes = 64;
constexpr std::size_t kProbeLoggedBytes = 96;
constexpr std::size_t kRemovalLoggedBytes = 256;
constexpr std::uint32_t kPermanentDuration = 0xFFFFFFFF;
constexpr std::uint32_t kLongestBuffMs = 3'600'000;
constexpr std::uint32_t kBatchedRemoval = 5;
constexpr std::array<std::uint32_t, 5> kStackProbeCodes{1180, 1630, 1873, 1931, 1979};

bool is_buff_code(std::uint32_t code) {
  return (code >= 20'000'000 && code <= 29'999'999) || (code >= 100'000'000 && code <= 200'000'000);
}

// The first four decimal digits.
std::uint32_t short_code(std::uint32_t code) {
  while (code >= 10'000)
    code /= 10;
  return code;
}

struct BuffHeader {
  std::uint32_t target = 0;
  std::size_t after_target = 0; // A
  std::uint8_t b0 = 0, b1 = 0;
  std::uint32_t unk = 0;
  std::uint32_t code = 0;
  std::size_t after_code = 0; // S
};

std::optional<BuffHeader> read_buff_header(Bytes payload) {
  FieldReader r{payload, 2};
  const auto target = r.varint();
  if (!target) return std::nullopt;
  const std::size_t after_target = r.pos;
  const auto b0 = r.u8(), b1 = r.u8();
  const auto unk = r.varint();
  const auto code = r.u32();
  if (!b0 || !b1 || !unk || !code) return std::nullopt;
  BuffHeader h{*target, after_target, *b0, *b1, *unk, *code, r.pos};
  // 2B 38 also comes with one byte between the target and the varint.
  if (payload[0] == 0x2B && !is_buff_code(h.code)) {
    FieldReader alt{payload, h.after_target + 1};
    const auto alt_code = alt.varint() ? alt.u32() : std::nullopt;
    if (alt_code && is_buff_code(*alt_code)) {
      h.code = *alt_code;
      h.after_code = alt.pos;
    }
  }
  return h;
}

void log_stack_probe(Bytes payload, const BuffHeader& h, std::uint32_t duration) {
  const std::uint32_t code = short_code(h.code);
  if (!base::DEBUG_MODE || std::ranges::find(kStackProbeCodes, code) == kStackProbeCodes.end())
    return;
  base::debug_log("[METER-BUFF] STACKPROBE short={} skill={} op={:02X} target={} at_off={} "
                  "b0={:02X} b1={:02X} unk={} len={} hex={}",
                  code, h.code, payload[0], h.target, h.after_target, h.b0, h.b1, h.unk,
                  payload.size(), hex_spaced(payload, kProbeLoggedBytes));
  base::debug_log("[METER-BUFF] STACKPROBE-DUR short={} skill={} dur={}", code, h.code, duration);
}

// ---- 45 36 ----------------------------------------------------------------------------------

constexpr std::size_t kNameStarts = 5;
constexpr std::uint32_t kLongestName = 71;

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(
      text, [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
}

std::optional<std::string> name_at(Bytes payload, std::size_t pos) {
  const auto length = read_varint(payload, pos);
  if (!length || length->value == 0 || length->value > kLongestName) return std::nullopt;
  const std::size_t start = pos + length->size;
  if (payload.size() - start < length->value) return std::nullopt;
  const std::string_view raw(reinterpret_cast<const char*>(payload.data() + start), length->value);
  if (!base::json_form::valid_utf8(raw)) return std::nullopt;
  return clean_character_name(raw);
}

// ---- aether ---------------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 4> kAetherMark{0x01, 0x87, 0x93, 0x03}; // 60,000,001
constexpr std::uint8_t kAetherBonusOnly = 0x08, kAetherBaseAndBonus = 0x0C;
constexpr std::uint32_t kMaxAetherBase = 840, kMaxAetherBonus = 2'000;

std::optional<AetherValues> aether_at(Bytes payload, std::size_t mark) {
  FieldReader r{payload, mark + 4};
  if (payload[mark - 1] == kAetherBonusOnly) {
    const auto bonus = r.varint();
    if (!bonus || *bonus > kMaxAetherBonus) return std::nullopt;
    return AetherValues{std::nullopt, *bonus};
  }
  if (payload[mark - 1] == kAetherBaseAndBonus) {
    const auto base = r.varint();
    const auto bonus = base ? r.varint() : std::nullopt;
    if (!bonus || *base > kMaxAetherBase || *bonus > kMaxAetherBonus) return std::nullopt;
    return AetherValues{*base, *bonus};
  }
  return std::nullopt;
}

} // namespace

bool parse_hp_update(SideMessageNotes& notes, GameEventSink& sink, Bytes payload) {
  const auto id = read_varint(payload, 2);
  if (payload.size() < 3 || !id || id->value < 100) return false;
  const std::size_t f = 2 + id->size;
  if (payload.size() >= f + 3 && std::ranges::equal(payload.subspan(f, 3), kFastHpTag))
    return parse_fast_hp(notes, sink, id->value, payload, f);
  if (f >= payload.size() || payload[f] >= 4) {
    const auto n = sampled(notes.unparsed);
    if (n && base::DEBUG_MODE) log_unparsed(*n, payload, f);
    return false;
  }
  return parse_flagged_hp(notes, sink, id->value, payload, f);
}

bool parse_hp_authoritative(GameEventSink& sink, Bytes payload) {
  FieldReader r{payload, 2};
  const auto id = r.varint();
  const auto current = id ? r.varint() : std::nullopt;
  const auto maximum = current ? r.varint() : std::nullopt;
  if (!maximum || *id < 100 || *id > 9'999'999 || *maximum < 1 || *maximum > 50'000'000)
    return false;
  sink.on_authoritative_hp({*id, *current, *maximum});
  return true;
}

bool parse_entity_info(SideMessageNotes& notes, GameEventSink& sink, Bytes payload) {
  FieldReader r{payload, 2};
  const auto id = r.varint();
  if (!id) return false;
  const auto type = r.varint();
  const auto tail = r.u8();
  if (!entity_line_due(notes, *id)) return true;
  sink.on_entity_info({*id, type, tail, payload.size()});
  return true;
}

bool parse_summon(GameEventSink& sink, Bytes payload) {
  FieldReader r{payload, 2};
  const auto summon = r.varint();
  if (!summon || *summon < 100) return false;
  const std::size_t zeros = r.pos;
  if (payload.size() < zeros + 5 ||
      !std::ranges::all_of(payload.subspan(zeros, 4), [](std::uint8_t b) { return b == 0; }))
    return false;
  r.pos = zeros + 4;
  const auto owner = r.varint();
  if (!owner || *owner == *summon) return false;
  sink.on_summon({*owner, *summon});
  return true;
}

bool parse_mob_spawn(GameEventSink& sink, Bytes payload) {
  const auto target = read_varint(payload, 2);
  if (!target || target->value == 0) return false;
  const std::uint32_t id = target->value;
  bool recognised = false;
  const auto marker = find_bytes(payload, kMobMarker);
  if (!marker) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-MOB] 41 36 no marker found target={} len={} hex={}", id,
                      payload.size(), payload.first(std::min<std::size_t>(payload.size(), 24)));
  } else if (*marker < 3) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-MOB] 41 36 marker@{} (<3, no room) target={} len={}", *marker, id,
                      payload.size());
  } else {
    const std::uint32_t mob_code =
        payload[*marker - 3] | payload[*marker - 2] << 8 | payload[*marker - 1] << 16;
    sink.on_mob({id, mob_code});
    if (base::DEBUG_MODE)
      base::debug_log("[METER-MOB] 41 36 registered target={} mob_code={}", id, mob_code);
    recognised = true;
  }
  return bind_summon_tail(sink, id, payload) || recognised;
}

bool parse_zone_change(GameEventSink& sink, Bytes payload) {
  if (payload.size() < 3 || payload[0] != 0x23 || payload[1] != 0x36 || payload[2] != 0x00)
    return false;
  sink.on_zone_change({});
  return true;
}

bool parse_buff_add(GameEventSink& sink, Bytes payload) {
  if (payload.size() < 3 || (payload[0] != 0x2A && payload[0] != 0x2B) || payload[1] != 0x38)
    return false;
  const auto header = read_buff_header(payload);
  if (!header) return false;
  const BuffHeader& h = *header;
  const std::uint8_t op = payload[0];
  if (!is_buff_code(h.code)) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-BUFF] buff skipped target={} skill={} opcode={:02X}38 packet_len={} "
                      "hex={}",
                      h.target, h.code, op, payload.size(), hex_spaced(payload, kBuffLoggedBytes));
    return true;
  }
  FieldReader r{payload, h.after_code};
  const auto duration = r.u32();
  r.pos += 4;
  const auto expiry_lo = duration ? r.u32() : std::nullopt;
  const auto expiry_hi = expiry_lo ? r.u32() : std::nullopt;
  if (!expiry_hi) return false;
  const std::uint64_t expiry = std::uint64_t{*expiry_hi} << 32 | *expiry_lo;
  log_stack_probe(payload, h, *duration);
  if (op == 0x2A && base::DEBUG_MODE) {
    const std::uint64_t local = platform::clock().wall_ms();
    base::debug_log(
        "[BUFF-SRV] skill={} fresh=true dur={} st_lo={} st_hi={} st_u64={} local_now={} "
        "delta={}",
        h.code, *duration, *expiry_lo, *expiry_hi, expiry, local,
        static_cast<std::int64_t>(expiry - local));
  }
  const auto actor = r.varint();
  if (!actor || *actor < 2) return false;
  if (*duration == kPermanentDuration) {
    sink.on_permanent_buff({h.target, *actor, h.code, op, payload});
    return true;
  }
  if (*duration > kLongestBuffMs) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-BUFF] duration suspicious DROPPED target={} actor={} skill={} "
                      "duration_ms={} opcode={:02X}38 packet_len={} hex={}",
                      h.target, *actor, h.code, *duration, op, payload.size(),
                      hex_spaced(payload, kBuffLoggedBytes));
    return true;
  }
  sink.on_buff({h.target, *actor, h.code, *duration, op == 0x2A,
                expiry != 0 ? std::optional(expiry) : std::nullopt, op});
  return true;
}

bool parse_buff_remove(GameEventSink& sink, Bytes payload) {
  if (payload.size() < 3 || payload[0] != 0x2C || payload[1] != 0x38) return false;
  FieldReader r{payload, 2};
  const auto entity = r.varint();
  const auto count = entity && *entity != 0 ? r.varint() : std::nullopt;
  // Each entry takes at least three bytes, so the count is checked before anything is kept.
  if (!count || !entries_fit(payload, r.pos, *count, 3)) return false;
  std::vector<std::uint32_t> codes;
  codes.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto first = r.varint();
    const auto code = first ? r.varint() : std::nullopt;
    if (!code || !r.varint()) return false;
    codes.push_back(*code);
  }
  const bool batched = *count >= kBatchedRemoval;
  if (base::DEBUG_MODE) {
    base::debug_log("[METER-BUFF] buff removed entity={} count={} batched={} codes={}", *entity,
                    *count, batched, codes);
    base::debug_log("[METER-BUFF] buff removed raw entity={} len={} offset={} exhausted={} hex={}",
                    *entity, payload.size(), r.pos, r.pos == payload.size(),
                    hex_spaced(payload, kRemovalLoggedBytes));
  }
  if (batched) sink.on_buffs_removed({*entity});
  return true;
}

bool parse_character_name(GameEventSink& sink, Bytes payload) {
  FieldReader r{payload, 2};
  const auto id = r.varint();
  if (!id || *id == 0 || r.pos >= payload.size() || !r.varint() || !r.varint() ||
      payload.size() - r.pos < 3)
    return false;
  const std::size_t first = r.pos + 1;
  std::optional<std::string> best;
  for (std::size_t start = first; start < first + kNameStarts; ++start) {
    auto name = name_at(payload, start);
    if (name && (!best || code_points(*name) > code_points(*best))) best = std::move(name);
  }
  if (!best) return false;
  sink.on_name({*id, std::move(*best)});
  return true;
}

bool parse_combat_power(GameEventSink& sink, Bytes payload) {
  const auto value = read_le<std::uint32_t>(payload, 2);
  if (payload.size() < 6 || payload[0] != 0x56 || payload[1] != 0x36 || !value || *value < 1 ||
      *value > 10'000'000)
    return false;
  sink.on_combat_power({*value});
  return true;
}

bool scan_aether_values(GameEventSink& sink, Bytes payload) {
  if (payload.size() < 8) return false;
  bool found = false;
  for (auto mark = find_bytes(payload, kAetherMark); mark;
       mark = find_bytes(payload, kAetherMark, *mark + 1)) {
    if (*mark == 0) continue;
    const auto values = aether_at(payload, *mark);
    if (!values) continue;
    found = true;
    sink.on_aether(*values);
  }
  return found;
}

void find_aether_mark(AetherMarks& marks, std::size_t at) {
  marks.next = find_bytes(marks.walked, kAetherMark, at).value_or(marks.walked.size());
}

void log_aether_raw(Bytes payload, bool found) {
  if (base::DEBUG_MODE)
    base::debug_log("[METER-AETHER-RAW] len={} found={} hex={}", payload.size(), found,
                    hex_spaced(payload, 256));
}

} // namespace qnvx::capture
