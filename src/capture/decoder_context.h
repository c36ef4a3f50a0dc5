// decoder_context.h - the decoding state of one stream for one purpose, and feeding it.
//
// The stream dispatcher gives each candidate stream three contexts, fed with the same
// reassembled bytes; each keeps its own buffer and framing state:
//   kind      constructor            stall timeout  sense hook  store
//   combat    new_combat_context     200 ms         on          the shared capture store
//   nickname  new_nickname_context   1,000 ms       off         the shared capture store
//   shadow    new_shadow_context     1,000 ms       off         a shadow store of its own
// The combat context parses damage only while its stream is the locked combat stream (its
// locked flag follows the lock chunk by chunk); the nickname context dispatches the side
// messages a second time but never damage; the shadow context parses only damage of a
// stream that is not locked, and that damage is only counted. Every context carries the one
// sink that receives what is decoded (game_events.h); a shadow context gives it nothing. The
// three contexts of a stream, and all the streams of a dispatcher, count in one record of
// decoding diagnostics (decode_diagnostics.h): its flow table, its parsers' notes, its shadow
// statistics (which a shadow store counts its damage into) and the candidate budget that the
// accumulators are charged to.
//
// Feeding appends a chunk to the context's accumulator and runs decode passes (framing.h) on
// snapshots of it until a pass consumes nothing; a chunk that an empty buffer would take whole
// is decoded where it lies, and only what the passes leave is buffered. A new context, and one
// whose stream broke (break_context), first looks for where messages start (align_stream) and
// decodes nothing before it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/accumulator.h"
#include "capture/capture_store.h"
#include "capture/decode_diagnostics.h"
#include "capture/game_events.h"

namespace qnvx::capture {

using Opcode = std::array<std::uint8_t, 2>;

// The head of a buffer that a decode pass could not consume: its opcode pair, when the
// length field is complete and two bytes follow it (and its flag byte).
struct StallHead {
  std::optional<Opcode> opcode;
  bool operator==(const StallHead&) const = default;
};

// The rate limit of the dumps of one opcode pair that reached no parser.
struct DumpWindow {
  std::chrono::nanoseconds start{}; // monotonic
  std::uint32_t count = 0;
};

struct DecoderContext {
  std::string name; // the stream key; "<key>:nickname" for a nickname context
  std::optional<std::chrono::nanoseconds> stall_since{};    // when the current stall began
  std::optional<std::chrono::nanoseconds> last_damage_at{}; // the last 04 38 dispatched here
  std::shared_ptr<CaptureStore> store;
  std::shared_ptr<GameEventSink> sink;
  std::shared_ptr<DecodeDiagnostics> diagnostics;
  std::unordered_map<std::uint16_t, DumpWindow> dump_windows{}; // by op0 << 8 | op1
  bool long_stall = false;
  bool locked = false;
  bool sense_hook = false;
  bool shadow = false;
  std::optional<StallHead> stalled_head{};
  bool aligned = false; // where messages start is known
  // A run of messages (a decode pass, a bundle unpacked alone, one message dispatched alone)
  // reads the clock once and counts its messages here; its end adds them to the flow table.
  std::chrono::nanoseconds run_now{};         // monotonic
  std::optional<std::uint64_t> run_wall_ms{}; // Unix ms, read when the run first needs it
  FlowTally flow_tally{};
  FlowEntryRef flow_entry{};               // the context's entry in the flow table
  EntryRef<StreamFailures> damage_entry{}; // and in the damage notes by stream
  bool flow_sampled = false;               // the context's flow entry has had its sampled 04 38
  StreamAccumulator accumulator{};
  std::vector<std::uint8_t> pass{}; // the snapshot a decode pass reads, kept for its capacity
};

// Without `diagnostics`, the context counts in a new one of its own.
DecoderContext new_combat_context(
    std::string name, std::shared_ptr<CaptureStore> store, std::shared_ptr<GameEventSink> sink,
    std::shared_ptr<DecodeDiagnostics> diagnostics = std::make_shared<DecodeDiagnostics>());
DecoderContext new_nickname_context(
    std::string name, std::shared_ptr<CaptureStore> store, std::shared_ptr<GameEventSink> sink,
    std::shared_ptr<DecodeDiagnostics> diagnostics = std::make_shared<DecodeDiagnostics>());
DecoderContext new_shadow_context(
    std::string name, std::shared_ptr<GameEventSink> sink,
    std::shared_ptr<DecodeDiagnostics> diagnostics = std::make_shared<DecodeDiagnostics>());

// The stream jumped (a gap given up, a far jump): what was buffered before it can never end a
// message, so it goes, and the context looks for where messages start again.
void break_context(DecoderContext& ctx);

// Sets the locked flag, accumulates the chunk as a locked or unlocked feed and decodes at
// `now` (monotonic: the segment's instant for all its passes; without it, the clock is read);
// gives whether the first pass consumed anything.
bool feed_context(DecoderContext& ctx, std::span<const std::uint8_t> bytes, bool locked,
                  std::chrono::nanoseconds now);
bool feed_context(DecoderContext& ctx, std::span<const std::uint8_t> bytes, bool locked);
// The same for a shadow context: a locked feed (not charged to the candidate budget), and
// the locked flag stays as it is.
bool feed_shadow_context(DecoderContext& ctx, std::span<const std::uint8_t> bytes,
                         std::chrono::nanoseconds now);
bool feed_shadow_context(DecoderContext& ctx, std::span<const std::uint8_t> bytes);

} // namespace qnvx::capture
