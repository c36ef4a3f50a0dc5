#include "capture/decoder_context.h"

#include "capture/framing.h"

namespace qnvx::capture {
namespace {

bool decode_buffered(DecoderContext& ctx) {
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

DecoderContext new_combat_context(std::string name, std::shared_ptr<CaptureStore> store) {
  return {.name = std::move(name), .store = std::move(store), .sense_hook = true};
}

DecoderContext new_nickname_context(std::string name, std::shared_ptr<CaptureStore> store) {
  return {.name = std::move(name), .store = std::move(store), .long_stall = true};
}

DecoderContext new_shadow_context(std::string name) {
  return {.name = std::move(name), .store = new_shadow_store(), .long_stall = true, .shadow = true};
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
