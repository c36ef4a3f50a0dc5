#include "capture/framing.h"

#include <algorithm>

#include "base/debug_log.h"
#include "capture/lz4_block.h"
#include "capture/opcode_dispatch.h"
#include "capture/varint.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using Nanos = std::chrono::nanoseconds;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kLengthFieldMax = 5;
constexpr std::size_t kBundlePrefix = 6; // FF FF and the plain size
constexpr std::size_t kStrictScanSpan = 8'192;
constexpr std::size_t kStrictChain = 3;
constexpr std::uint32_t kStrictMinLength = 7;
constexpr std::size_t kLooseLookBack = 6;
constexpr Nanos kPartialNoteAfterDamage = 1s;
constexpr std::size_t kAlignChecked = 32;
constexpr std::size_t kAlignSpan = 2'048;

// The opcode pairs that a stalled head may wait on for the full timeout.
constexpr std::array<Opcode, 16> kKnownOpcodes{{{0x33, 0x36},
                                                {0x04, 0x38},
                                                {0x05, 0x38},
                                                {0x45, 0x36},
                                                {0x41, 0x36},
                                                {0x04, 0x8D},
                                                {0x00, 0x8D},
                                                {0x2A, 0x38},
                                                {0x2B, 0x38},
                                                {0x2C, 0x38},
                                                {0x56, 0x36},
                                                {0x02, 0x97},
                                                {0x23, 0x36},
                                                {0x01, 0x91},
                                                {0x1B, 0x92},
                                                {0x0C, 0x61}}};
constexpr Opcode kBundleOpcode{0xFF, 0xFF};
// The second opcode byte of the first two messages that a strict resync match chains.
constexpr std::array<std::uint8_t, 5> kStrictOp1{0x36, 0x37, 0x38, 0x8D, 0xFF};

constexpr Nanos kUnknownHeadStall = 10ms;
constexpr Nanos kLongStall = 1000ms;

bool is_flag_byte(std::uint8_t b) {
  return b >= 0xF0 && b <= 0xFE;
}

bool is_known_or_bundle(Opcode op) {
  return op == kBundleOpcode || std::ranges::find(kKnownOpcodes, op) != kKnownOpcodes.end();
}

// Two bytes FF FF at `at`, both before `end`.
bool bundle_at(Bytes bytes, std::size_t at, std::size_t end) {
  return end >= at + 2 && bytes[at] == 0xFF && bytes[at + 1] == 0xFF;
}

void skip(FramingCounts& counts, FramingSkip why, std::size_t& pos) {
  ++counts.skip1[static_cast<std::size_t>(why)];
  ++pos;
}

// An incomplete message, or one with nothing after its header, right after damage on this
// context: the trace of a damage message cut at the wrong place.
void note_partial_message(const DecoderContext& ctx, Bytes bytes, std::size_t pos,
                          std::uint32_t length, FramingCounts& counts) {
  if (!ctx.last_damage_at || ctx.run_now - *ctx.last_damage_at > kPartialNoteAfterDamage) return;
  FramingTotals& totals = ctx.diagnostics->framing;
  if (totals.partial_notes_written.load() < kLoggedPartialNotes) {
    totals.partial_notes_written.fetch_add(1);
    if (base::DEBUG_MODE) {
      auto at = [&](std::size_t i) { return i < bytes.size() ? bytes[i] : std::uint8_t{0}; };
      base::debug_log("[METER-0438-ALIGN] port={} at={} len_field={} consumed={} "
                      "next2={:02X}{:02X} buf_left={}",
                      ctx.name, pos, length, length - 3, at(pos + length), at(pos + length + 1),
                      bytes.size() - pos);
    }
    return;
  }
  ++counts.align_dropped;
  if (totals.partial_notes_dropped.fetch_add(1) == 0 && base::DEBUG_MODE)
    base::debug_log("[METER-0438-ALIGN] capped at {} (dropped {})", kLoggedPartialNotes, 1);
}

void raise_max_depth(FramingTotals& totals, std::uint64_t depth, std::size_t bundle_size) {
  std::uint64_t seen = totals.max_bundle_depth.load();
  while (depth > seen)
    if (totals.max_bundle_depth.compare_exchange_weak(seen, depth)) {
      if (base::DEBUG_MODE)
        base::debug_log("[METER-BUNDLE] new max nest depth={} payload_len={}", depth, bundle_size);
      return;
    }
}

void unpack_nested(DecoderContext& ctx, Bytes bundle, std::uint64_t depth,
                   std::uint64_t& plain_budget);

// A bundle within a run of messages.
void unpack_in_run(DecoderContext& ctx, Bytes bundle) {
  std::uint64_t plain_budget = kBundlePlainBudget;
  unpack_nested(ctx, bundle, 0, plain_budget);
}

// The messages of a decompressed bundle, until the first malformed one.
void walk_bundle(DecoderContext& ctx, Bytes plain, std::uint64_t depth,
                 std::uint64_t& plain_budget) {
  AetherMarks marks{plain};
  std::size_t pos = 0;
  while (pos < plain.size()) {
    if (plain[pos] == 0) {
      ++pos;
      continue;
    }
    const auto length = read_varint(plain, pos);
    if (!length || length->value <= 3) {
      if (!length || length->value < 3) return;
      ++pos;
      continue;
    }
    const std::size_t end = pos + length->value - 3;
    if (end > plain.size()) return;
    const std::size_t op = opcode_offset(plain, pos, length->size, end);
    if (op >= end) return;
    // Made from its bounds, both checked above, without the size test of a subspan.
    const Bytes message(plain.data() + op, end - op);
    if (bundle_at(plain, op, end))
      unpack_nested(ctx, message, depth + 1, plain_budget);
    else
      route_game_message(ctx, marks, message, true);
    pos = end;
  }
}

void unpack_nested(DecoderContext& ctx, Bytes bundle, std::uint64_t depth,
                   std::uint64_t& plain_budget) {
  if (depth > kMaxBundleDepth) return;
  raise_max_depth(ctx.diagnostics->framing, depth, bundle.size());
  if (bundle.size() <= kBundlePrefix) return;
  const std::uint32_t plain =
      static_cast<std::uint32_t>(bundle[2]) | static_cast<std::uint32_t>(bundle[3]) << 8 |
      static_cast<std::uint32_t>(bundle[4]) << 16 | static_cast<std::uint32_t>(bundle[5]) << 24;
  if (plain < 1 || plain > kMaxBundlePlain || plain > plain_budget) return;
  plain_budget -= plain;
  auto bytes = lz4::decompress(bundle.subspan(kBundlePrefix), plain);
  if (bytes) walk_bundle(ctx, bytes->bytes(), depth, plain_budget);
}

StallHead stall_head(Bytes bytes) {
  const auto length = read_varint(bytes, 0);
  if (!length) return {};
  const std::size_t op = opcode_offset(bytes, 0, length->size, bytes.size());
  if (op + 2 > bytes.size()) return {};
  return {Opcode{bytes[op], bytes[op + 1]}};
}

Nanos stall_timeout(const DecoderContext& ctx, const StallHead& head) {
  if (head.opcode && !is_known_or_bundle(*head.opcode)) return kUnknownHeadStall;
  return ctx.long_stall ? kLongStall : kShortStallTimeout;
}

std::string opcode_debug_form(const StallHead& head) {
  if (!head.opcode) return "None";
  return fmt::format("Some(({}, {}))", (*head.opcode)[0], (*head.opcode)[1]);
}

// A pass that consumed nothing: wait on the head, or jump past it once it has waited long.
std::size_t stall_rules(DecoderContext& ctx, Bytes bytes) {
  const StallHead head = stall_head(bytes);
  const Nanos now = ctx.run_now;
  if (ctx.stalled_head != head || !ctx.stall_since) {
    ctx.stalled_head = head;
    ctx.stall_since = now;
    return 0;
  }
  const Nanos timeout = stall_timeout(ctx, head);
  if (now - *ctx.stall_since < timeout) return 0;
  const ResyncJump resync = resync_jump(bytes);
  ctx.diagnostics->framing.resyncs.fetch_add(1);
  ctx.diagnostics->framing.resync_skipped_bytes.fetch_add(resync.jump);
  const auto [strict, fallback] = count_resync(ctx.diagnostics->flows, ctx.name, resync.strict);
  if (base::DEBUG_MODE)
    base::debug_log(
        "[{}] stream stalled for {}ms with buffer_size={} forcing resync -> "
        "[METER-RESYNC] jump={} candidate={} skipped_bytes={} strict={}/{}",
        ctx.name, std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count(),
        bytes.size(), resync.jump, opcode_debug_form(head), resync.jump, strict, fallback);
  ctx.stall_since = now;
  return resync.jump;
}

// Three messages chained from `at`, each with a length of at least 7 and room for its
// header; the first two end before the snapshot's end and carry a game-like op1.
bool chained_messages_at(Bytes bytes, std::size_t at) {
  std::size_t pos = at;
  for (std::size_t k = 0; k < kStrictChain; ++k) {
    const auto length = read_varint(bytes, pos);
    if (!length || length->value < kStrictMinLength) return false;
    const std::size_t end = pos + length->value - 3;
    const bool last = k + 1 == kStrictChain;
    // Before the header is looked at: its flag byte may lie past the snapshot's end.
    if (last ? end > bytes.size() : end >= bytes.size()) return false;
    const std::size_t op = opcode_offset(bytes, pos, length->size, end);
    if (op + 2 > end) return false;
    if (!last && std::ranges::find(kStrictOp1, bytes[op + 1]) == kStrictOp1.end()) return false;
    pos = end;
  }
  return true;
}

std::optional<std::size_t> strict_scan(Bytes bytes) {
  if (bytes.size() < 8) return std::nullopt;
  const std::size_t last = std::min(bytes.size(), kStrictScanSpan) - 7;
  for (std::size_t i = 1; i <= last; ++i)
    if (chained_messages_at(bytes, i)) return i;
  return std::nullopt;
}

// The first known opcode pair past the head, backed up to the length field in front of it.
// That field may be the head's own: a known head whose body is late keeps its place (a jump
// of 0) and waits on. Its message is whole within 8,195 bytes (a bundle's within 64 KiB),
// well inside the buffer limit, which ends any longer wait.
std::size_t loose_scan(Bytes bytes) {
  if (bytes.size() < 3) return 1;
  std::size_t j = 1;
  while (j + 1 < bytes.size() && !is_known_or_bundle({bytes[j], bytes[j + 1]}))
    ++j;
  if (j + 1 >= bytes.size()) return 1;
  const std::size_t first = j > kLooseLookBack ? j - kLooseLookBack : 0;
  for (std::size_t at = j; at-- > first;) {
    const auto length = read_varint(bytes, at);
    if (length && length->value >= 1 && length->value <= kMaxMessageLength &&
        opcode_offset(bytes, at, length->size, bytes.size()) == j)
      return at;
  }
  return j;
}

// How far the framing's own steps from `at` bear out a message start. Three messages in a
// row like the strict scan's (each of length 7 or more with room for its opcode, the first
// two with a game-like op1), then every further whole message, until the run reaches
// exactly the end of the bytes, spans kAlignSpan bytes or counts kAlignChecked messages: a
// false start inside a body or a bundle's compressed bytes rarely keeps in step that long.
// From the first byte, whole messages reaching exactly the end suffice, since segments
// mostly begin and end with a message. A run cut short by the end of the bytes is undecided.
enum class Chain { found, broken, undecided };

Chain chain_from(Bytes bytes, std::size_t at) {
  using Kind = FramingStep::Kind;
  std::size_t pos = at;
  std::size_t whole = 0;
  while (pos < bytes.size()) {
    const FramingStep step = framing_step(bytes, pos);
    if (step.kind == Kind::wait) return Chain::undecided;
    if (step.kind == Kind::skip) return Chain::broken;
    if (whole < kStrictChain &&
        (step.length < kStrictMinLength || step.opcode + 2 > step.end ||
         (whole + 1 < kStrictChain &&
          std::ranges::find(kStrictOp1, bytes[step.opcode + 1]) == kStrictOp1.end())))
      return Chain::broken;
    ++whole;
    pos = step.end;
    if (whole >= kStrictChain && (pos - at >= kAlignSpan || whole >= kAlignChecked))
      return Chain::found;
  }
  return whole >= kStrictChain || at == 0 ? Chain::found : Chain::undecided;
}

} // namespace

FramingStep framing_step(Bytes bytes, std::size_t pos) {
  using Kind = FramingStep::Kind;
  const std::size_t n = bytes.size();
  if (bytes[pos] == 0) return {.kind = Kind::skip, .skip = FramingSkip::zero_byte};
  const auto length = read_varint(bytes, pos);
  if (!length || length->value == 0) {
    if (pos + kLengthFieldMax > n) return {.kind = Kind::wait}; // the field may still be arriving
    return {.kind = Kind::skip, .skip = FramingSkip::bad_length};
  }
  const std::uint32_t l = length->value;
  if (l <= 2) return {.kind = Kind::skip, .length = l, .skip = FramingSkip::length_1_or_2};
  if (l == 3 || l > kMaxMessageLength)
    return {.kind = Kind::skip, .length = l, .skip = FramingSkip::length_3_or_too_long};
  const std::size_t end = pos + l - 3;
  if (end > n) {
    if (l <= kMaxWaitedLength) return {.kind = Kind::wait, .length = l, .cut_short = true};
    return {.kind = Kind::skip, .length = l, .skip = FramingSkip::incomplete_too_long};
  }
  const std::size_t op = opcode_offset(bytes, pos, length->size, end);
  if (op >= end)
    return {.kind = Kind::skip,
            .length = l,
            .skip = FramingSkip::nothing_after_length,
            .cut_short = true};
  if (bundle_at(bytes, op, end)) {
    const std::size_t bundle_end = end + 1; // a top-level bundle is one byte longer
    if (bundle_end > n) return {.kind = Kind::wait, .length = l};
    return {.kind = Kind::bundle, .end = bundle_end, .opcode = op, .length = l};
  }
  return {.kind = Kind::message, .end = end, .opcode = op, .length = l};
}

Alignment align_stream(Bytes bytes) {
  // Most offsets near the end begin something the bytes cut short; the first of them is
  // where to wait from when no offset bears out a start.
  std::optional<std::size_t> undecided;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const Chain chain = chain_from(bytes, at);
    if (chain == Chain::found) return {at, true};
    if (chain == Chain::undecided && !undecided) undecided = at;
  }
  return {undecided.value_or(bytes.size()), false};
}

std::size_t opcode_offset(Bytes bytes, std::size_t pos, std::size_t length_size,
                          std::size_t limit) {
  const std::size_t after = pos + length_size;
  return after < limit && is_flag_byte(bytes[after]) ? after + 1 : after;
}

ResyncJump resync_jump(Bytes bytes) {
  if (auto at = strict_scan(bytes)) return {*at, true};
  return {loose_scan(bytes), false};
}

void unpack_bundle(DecoderContext& ctx, Bytes bundle) {
  begin_message_run(ctx, platform::clock().monotonic());
  unpack_in_run(ctx, bundle);
  end_message_run(ctx);
}

std::size_t decode_stream(DecoderContext& ctx, Bytes bytes) {
  if (bytes.empty()) return 0;
  return decode_stream(ctx, bytes, platform::clock().monotonic());
}

std::size_t decode_stream(DecoderContext& ctx, Bytes bytes, Nanos now) {
  if (bytes.empty()) return 0;
  const std::size_t n = bytes.size();
  begin_message_run(ctx, now);
  FramingCounts counts;
  AetherMarks marks{bytes};
  std::size_t pos = 0;
  while (pos < n) {
    const FramingStep step = framing_step(bytes, pos);
    if (step.cut_short) note_partial_message(ctx, bytes, pos, step.length, counts);
    if (step.kind == FramingStep::Kind::wait) break;
    if (step.kind == FramingStep::Kind::skip) {
      skip(counts, step.skip, pos);
      continue;
    }
    if (step.kind == FramingStep::Kind::bundle) {
      // Counted once it is whole, so that a bundle waiting for its last byte counts once.
      ++counts.bundle.count;
      counts.bundle.bytes += step.length - 2;
      counts.bundle.largest = std::max<std::uint64_t>(counts.bundle.largest, step.length - 2);
      unpack_in_run(ctx, bytes.subspan(step.opcode, step.end - step.opcode));
    } else {
      route_game_message(ctx, marks, bytes.subspan(step.opcode, step.end - step.opcode), false);
    }
    pos = step.end;
  }

  std::size_t result = pos;
  if (result > 0) {
    ctx.stall_since.reset();
    ctx.stalled_head.reset();
  } else {
    result = stall_rules(ctx, bytes);
  }
  end_message_run(ctx, counts);
  return result;
}

} // namespace qnvx::capture
