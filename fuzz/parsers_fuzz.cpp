// The message parsers: any bytes as one message from its opcode on, dispatched by its opcode
// as framing dispatches it, to the three contexts of a stream: the combat context of the
// locked stream (damage and the side messages), its nickname context and a shadow context.
#include "capture/capture_store.h"
#include "capture/decoder_context.h"
#include "capture/opcode_dispatch.h"
#include "fuzz_platform.h"
#include "game_stream.h"
#include "recording_sink.h"

using namespace qnvx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::fuzz_clock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const testing::Bytes message = testing::framed({data, data + size}, 3);
  auto sink = std::make_shared<testing::RecordingSink>();
  auto diagnostics = std::make_shared<capture::DecodeDiagnostics>();
  const auto store = capture::new_capture_store();
  capture::DecoderContext combat = capture::new_combat_context("fuzz", store, sink, diagnostics);
  combat.locked = true;
  capture::DecoderContext nickname =
      capture::new_nickname_context("fuzz:nickname", store, sink, diagnostics);
  capture::DecoderContext shadow = capture::new_shadow_context("fuzz", sink, diagnostics);
  for (capture::DecoderContext* ctx : {&combat, &nickname, &shadow})
    capture::dispatch_game_message(*ctx, message, false);
  return 0;
}
