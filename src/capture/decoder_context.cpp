#include "capture/decoder_context.h"

#include <algorithm>

#include "base/debug_log.h"
#include "capture/framing.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Nanos = std::chrono::nanoseconds;

// Until the context has found where messages start, its bytes are searched for that start
// and nothing before it is decoded.
bool align_buffered(DecoderContext& ctx) {
  if (ctx.aligned) return true;
  ctx.accumulator.snapshot(ctx.pass);
  const Alignment alignment = align_stream(ctx.pass);
  ctx.accumulator.consume(alignment.skip);
  ctx.aligned = alignment.found;
  if (alignment.found && alignment.skip > 0 && base::DEBUG_MODE)
    base::debug_log("[METER-ALIGN] {} messages start after {}B", ctx.name, alignment.skip);
  return alignment.found;
}

bool decode_buffered(DecoderContext& ctx, Nanos now) {
  if (!align_buffered(ctx)) return false;
  bool first_consumed = false;
  for (bool first = true; ctx.accumulator.buffered_len() > 0; first = false) {
    ctx.accumulator.snapshot(ctx.pass);
    const std::size_t consumed = decode_stream(ctx, ctx.pass, now);
    if (first) first_consumed = consumed > 0;
    if (consumed == 0) break;
    ctx.accumulator.consume(consumed);
  }
  return first_consumed;
}

// The same passes over a chunk that an empty buffer would take whole, run where the chunk
// lies (it is no buffer's, so no lock is held while parsers run); only what they leave is
// buffered. Segments mostly end with a message, so mostly nothing is copied at all.
bool decode_in_place(DecoderContext& ctx, Bytes bytes, bool locked, Nanos now) {
  bool first_consumed = false;
  for (bool first = true; !bytes.empty(); first = false) {
    const std::size_t consumed = std::min(decode_stream(ctx, bytes, now), bytes.size());
    if (first) first_consumed = consumed > 0;
    if (consumed == 0) break;
    bytes = bytes.subspan(consumed);
  }
  if (!bytes.empty()) ctx.accumulator.accumulate(bytes, locked);
  return first_consumed;
}

// Accumulates a chunk as a locked or unlocked feed and decodes.
bool feed(DecoderContext& ctx, Bytes bytes, bool locked, Nanos now) {
  if (ctx.aligned && ctx.accumulator.takes_whole(bytes, locked))
    return decode_in_place(ctx, bytes, locked, now);
  ctx.accumulator.accumulate(bytes, locked);
  return decode_buffered(ctx, now);
}

} // namespace

DecoderContext new_combat_context(std::string name, std::shared_ptr<CaptureStore> store,
                                  std::shared_ptr<GameEventSink> sink,
                                  std::shared_ptr<DecodeDiagnostics> diagnostics) {
  return {.name = std::move(name),
          .store = std::move(store),
          .sink = std::move(sink),
          .diagnostics = diagnostics,
          .sense_hook = true,
          .accumulator = StreamAccumulator(diagnostics->candidate_buffers)};
}

DecoderContext new_nickname_context(std::string name, std::shared_ptr<CaptureStore> store,
                                    std::shared_ptr<GameEventSink> sink,
                                    std::shared_ptr<DecodeDiagnostics> diagnostics) {
  return {.name = std::move(name),
          .store = std::move(store),
          .sink = std::move(sink),
          .diagnostics = diagnostics,
          .long_stall = true,
          .accumulator = StreamAccumulator(diagnostics->candidate_buffers)};
}

DecoderContext new_shadow_context(std::string name, std::shared_ptr<GameEventSink> sink,
                                  std::shared_ptr<DecodeDiagnostics> diagnostics) {
  return {.name = std::move(name),
          .store =
              new_shadow_store(std::shared_ptr<ShadowStats>(diagnostics, &diagnostics->shadow)),
          .sink = std::move(sink),
          .diagnostics = diagnostics,
          .long_stall = true,
          .shadow = true,
          .accumulator = StreamAccumulator(diagnostics->candidate_buffers)};
}

void break_context(DecoderContext& ctx) {
  ctx.accumulator.consume(ctx.accumulator.buffered_len());
  ctx.stall_since.reset();
  ctx.stalled_head.reset();
  ctx.aligned = false;
}

bool feed_context(DecoderContext& ctx, Bytes bytes, bool locked, Nanos now) {
  ctx.locked = locked;
  return feed(ctx, bytes, locked, now);
}

bool feed_context(DecoderContext& ctx, Bytes bytes, bool locked) {
  return feed_context(ctx, bytes, locked, platform::clock().monotonic());
}

bool feed_shadow_context(DecoderContext& ctx, Bytes bytes, Nanos now) {
  return feed(ctx, bytes, true, now);
}

bool feed_shadow_context(DecoderContext& ctx, Bytes bytes) {
  return feed_shadow_context(ctx, bytes, platform::clock().monotonic());
}

} // namespace qnvx::capture
