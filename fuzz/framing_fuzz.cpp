// Framing, in two modes (the first byte of the input chooses).
//
// Oracle: a stream of chosen messages (opcode, flag byte or none, body) and LZ4 bundles of
// them, nested up to three deep, is fed to a combat context in chosen chunks. The stream
// begins as one picked up at its start does: the first chunk ends where a message ends,
// and its first three messages are of the kind the alignment looks for. Time stands still,
// so no stall is ever given up. Every message must reach the dispatch once, in stream
// order, bundles unpacked in place.
//
// Free: arbitrary bytes in chosen chunks, with time moving between them, fed to the three
// contexts of a stream as the stream dispatcher feeds them, with the lock coming and going
// and the stream breaking now and then.
#include <cstdio>
#include <cstdlib>

#include "capture/capture_store.h"
#include "capture/decoder_context.h"
#include "capture/framing.h"
#include "fuzz_input.h"
#include "fuzz_platform.h"
#include "game_stream.h"
#include "recording_sink.h"

using namespace qnvx;
using testing::Bytes;

namespace {

constexpr int kMaxNesting = 3;
constexpr std::size_t kMaxMessages = 32;
constexpr std::size_t kMaxBody = 256;
// The second opcode byte of the first two messages that the alignment accepts as a start.
constexpr std::array<std::uint8_t, 5> kStartOp1{0x36, 0x37, 0x38, 0x8D, 0xFF};

bool is_flag_byte(std::uint8_t b) {
  return b >= 0xF0 && b <= 0xFE;
}

// One message, its payload (from the opcode on) appended to `expected`.
Bytes message(fuzz::FuzzInput& in, bool start_kind, std::vector<Bytes>& expected) {
  std::optional<std::uint8_t> flag;
  if (in.number(0, 1) == 1) flag = in.number<std::uint8_t>(0xF0, 0xFE);
  const auto op0 = in.number<std::uint8_t>(0, 255);
  // Without a flag byte, an opcode that begins like one would be read as one.
  if (!flag && is_flag_byte(op0)) flag = 0xF0;
  auto op1 = start_kind ? kStartOp1[in.number<std::size_t>(0, kStartOp1.size() - 1)]
                        : in.number<std::uint8_t>(0, 255);
  if (op0 == 0xFF && op1 == 0xFF) op1 = 0x38; // FF FF is a bundle
  const auto taken = in.take(in.number<std::size_t>(1, kMaxBody));
  Bytes body(taken.begin(), taken.end());
  if (body.empty()) body.push_back(0);
  expected.push_back(testing::concat({Bytes{op0, op1}, body}));
  return testing::game_message({op0, op1}, body, flag);
}

Bytes item(fuzz::FuzzInput& in, int nesting, bool top_level, bool start_kind,
           std::vector<Bytes>& expected) {
  if (nesting == kMaxNesting || in.number(0, 3) != 3) return message(in, start_kind, expected);
  Bytes inner;
  for (int n = in.number(1, 6); n > 0; --n) {
    const Bytes part = item(in, nesting + 1, false, false, expected);
    inner.insert(inner.end(), part.begin(), part.end());
  }
  return testing::bundle_message(inner, top_level);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "framing: %s\n", what);
  std::abort();
}

void run_oracle(fuzz::FuzzInput& in) {
  std::vector<Bytes> items;
  std::vector<Bytes> expected;
  for (auto n = in.number<std::size_t>(1, kMaxMessages); n > 0; --n) {
    std::vector<Bytes> leaves;
    Bytes next = item(in, 0, true, items.size() < 3, leaves);
    // A longer message is not waited for when it comes in parts.
    if (next.size() + 3 > capture::kMaxWaitedLength) continue;
    items.push_back(std::move(next));
    expected.insert(expected.end(), leaves.begin(), leaves.end());
  }
  if (items.empty()) return;
  Bytes stream;
  std::size_t first_chunk = 0;
  const auto whole_in_first = in.number<std::size_t>(1, items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    stream.insert(stream.end(), items[i].begin(), items[i].end());
    if (i + 1 == whole_in_first) first_chunk = stream.size();
  }

  auto sink = std::make_shared<testing::RecordingSink>();
  capture::DecoderContext ctx =
      capture::new_combat_context("fuzz", capture::new_capture_store(), sink);
  const std::span<const std::uint8_t> bytes(stream);
  capture::feed_context(ctx, bytes.first(first_chunk), false);
  for (std::size_t pos = first_chunk; pos < stream.size();) {
    const std::size_t n = in.used_up() ? stream.size() - pos : in.number<std::size_t>(1, 1'024);
    const auto chunk = bytes.subspan(pos, std::min(n, stream.size() - pos));
    capture::feed_context(ctx, chunk, false);
    pos += chunk.size();
  }
  if (sink->raw_messages() != expected) fail("the messages dispatched are not the stream's");
}

void run_free(fuzz::FuzzInput& in) {
  auto sink = std::make_shared<testing::RecordingSink>();
  auto diagnostics = std::make_shared<capture::DecodeDiagnostics>();
  const auto store = capture::new_capture_store();
  capture::DecoderContext combat = capture::new_combat_context("fuzz", store, sink, diagnostics);
  capture::DecoderContext nickname =
      capture::new_nickname_context("fuzz:nickname", store, sink, diagnostics);
  capture::DecoderContext shadow = capture::new_shadow_context("fuzz", sink, diagnostics);
  while (!in.used_up()) {
    fuzz::fuzz_clock().advance(std::chrono::milliseconds(in.number(0, 1'200)));
    const bool locked = in.number(0, 1) == 1;
    if (in.number(0, 15) == 0)
      for (capture::DecoderContext* ctx : {&combat, &nickname, &shadow})
        capture::break_context(*ctx);
    const auto chunk = in.take(in.number<std::size_t>(1, 4'096));
    capture::feed_context(combat, chunk, locked);
    capture::feed_context(nickname, chunk, false);
    if (!locked) capture::feed_shadow_context(shadow, chunk);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::fuzz_clock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_mode({data, size}, run_oracle, run_free);
  return 0;
}
