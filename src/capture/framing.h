// framing.h - cutting game messages out of a decoder context's bytes.
//
// The game stream is a run of messages, each:
//   length field L   varint (varint.h); the message, this field included, is L - 3 bytes
//   flag byte        optional: one byte F0..FE right after the length field, skipped
//   opcode           two bytes op0 op1 (for example 04 38)
//   body             the rest
// Valid L lies in 4..65,538. A message whose opcode is FF FF is a bundle: at the top level it
// is one byte longer (L - 2 bytes), and from FF FF on it holds FF FF, the plain size (u32,
// little-endian, 1..5,000,000) and one LZ4 block that decompresses to more messages; inside
// a bundle every message, nested bundles included, is L - 3 bytes.
//
// decode_stream makes one pass over a snapshot: each complete message goes to
// dispatch_game_message (opcode_dispatch.h), bundles are unpacked, bad bytes are skipped one
// at a time and counted, and an incomplete message of at most 8,195 bytes waits for more.
// A pass that consumes nothing has stalled: when the same head stays in front for its
// timeout (10 ms for an opcode pair that is not a known one, else 200 ms, or 1,000 ms on a
// context with a long stall), the pass jumps to where the strict scan finds three chained
// messages, or else to what the loose scan finds: the length field before the first known
// opcode pair, which may be the head's own (a known head keeps its place and waits on for
// its body). The stall timer moves only when bytes arrive. Time comes from platform::clock().
// Resyncs, the deepest bundle and the partial-message notes are counted in the context's
// diagnostics (FramingTotals, decode_diagnostics.h).
//
// Bundles are followed down to kMaxBundleDepth levels below the top-level one, and a
// top-level bundle with everything nested in it may decompress to at most
// kBundlePlainBudget bytes: a bundle past either cap is dropped, so sniffed traffic can
// neither recurse the dispatch thread into its stack's end nor make it allocate without
// bound. Genuine traffic stays far below both.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "capture/decoder_context.h"
#include "capture/flow_stats.h"

namespace qnvx::capture {

inline constexpr std::uint32_t kMaxMessageLength = 65'538;
inline constexpr std::uint32_t kMaxWaitedLength = 8'195; // longer incomplete ones are skipped
inline constexpr std::uint32_t kMaxBundlePlain = 5'000'000;
inline constexpr std::uint64_t kMaxBundleDepth = 8;
inline constexpr std::uint64_t kBundlePlainBudget = 16 * 1024 * 1024;
inline constexpr std::uint64_t kLoggedPartialNotes = 40;
// The stall timeout of a known head on a context without a long stall (the combat context's).
inline constexpr std::chrono::milliseconds kShortStallTimeout{200};

// One decode pass over `bytes` at `now` (monotonic; without it, the clock is read); gives how
// many bytes to consume (0: wait for more).
std::size_t decode_stream(DecoderContext& ctx, std::span<const std::uint8_t> bytes,
                          std::chrono::nanoseconds now);
std::size_t decode_stream(DecoderContext& ctx, std::span<const std::uint8_t> bytes);

// Unpacks a top-level bundle: `bundle` runs from its FF FF to its end.
void unpack_bundle(DecoderContext& ctx, std::span<const std::uint8_t> bundle);

// What the top-level framing makes of the bytes at `pos`: one byte to skip (and why), wait for
// more bytes, or a whole message or bundle ending at `end`, its opcode at `opcode`.
// `cut_short` marks a message whose bytes end too soon (the partial-message note's case).
struct FramingStep {
  enum class Kind { skip, wait, message, bundle };
  Kind kind = Kind::skip;
  std::size_t end = 0;
  std::size_t opcode = 0;
  std::uint32_t length = 0; // the length field's value, once read
  FramingSkip skip = FramingSkip::zero_byte;
  bool cut_short = false;
};
FramingStep framing_step(std::span<const std::uint8_t> bytes, std::size_t pos);

// Where bytes that may begin inside a message (a stream picked up in its middle, or after a
// gap) line up with the framing: the first offset from which the framing's steps run through
// three chained messages of the strict scan's kind and on through every whole message after
// them. `found` false: the bytes before `skip` hold no start and the rest must wait for more
// (from the first offset whose run the bytes cut short).
// Nothing is read as a length before that offset, so no message is cut out of the middle of
// another or out of a bundle's compressed bytes.
struct Alignment {
  std::size_t skip = 0;
  bool found = false;
};
Alignment align_stream(std::span<const std::uint8_t> bytes);

// Where a forced resync jumps to in a stalled snapshot, and whether the strict scan found it.
struct ResyncJump {
  std::size_t jump = 1;
  bool strict = false;
};
ResyncJump resync_jump(std::span<const std::uint8_t> bytes);

// Where the opcode of the message at `pos` starts: after its length field of `length_size`
// bytes and the flag byte, when one lies before `limit`.
std::size_t opcode_offset(std::span<const std::uint8_t> bytes, std::size_t pos,
                          std::size_t length_size, std::size_t limit);

} // namespace qnvx::capture
