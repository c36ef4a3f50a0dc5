#include "capture/decoder_context.h"

#include "base/debug_log.h"
#include "capture/framing.h"

namespace qnvx::capture {
namespace {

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

bool decode_buffered(DecoderContext& ctx) {
  if (!align_buffered(ctx)) return false;
  bool first_consumed = false;
  for (bool first = true; ctx.accumulator.buffered_len() > 0; first = false) {
    ctx.accumulator.snapshot(ctx.pass);
    const std::size_t consumed = decode_stream(ctx, ctx.pass);
    if (first) first_consumed = consumed > 0;
    if (consumed == 0) break;
    ctx.accumulator.consume(consumed);
  }
  return first_consumed;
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

bool feed_context(DecoderContext& ctx, std::span<const std::uint8_t> bytes, bool locked) {
  ctx.locked = locked;
  ctx.accumulator.accumulate(bytes, locked);
  return decode_buffered(ctx);
}

bool feed_shadow_context(DecoderContext& ctx, std::span<const std::uint8_t> bytes) {
  ctx.accumulator.accumulate(bytes, true);
  return decode_buffered(ctx);
}

} // namespace qnvx::capture
