// The combat stream after capture: TCP reassembly of 1,460-byte segments (in order, with 10 %
// of them swapped with their neighbour, and with 10 % sent twice), in nanoseconds per
// segment with the bytes copied per segment counted; one decode pass over 64 KiB of clean
// frames and over 64 KiB that is three-quarters junk; and one LZ4 bundle unpacked against
// liblz4's own LZ4_decompress_safe on the same block. Beside them, hostile segments that
// would make the reassembler hold ever more, with the most it held counted.
//
// Every message of a combat context reaches the sense seam, which keeps the first 256 it sees
// and drops the rest: the first iterations fill it.

#include <random>

#include <benchmark/benchmark.h>
#include <lz4.h>

#include "capture/flow_stats.h"
#include "capture/framing.h"
#include "capture/lz4_block.h"
#include "capture/opcode_dispatch.h"
#include "capture/reassembly.h"
#include "game_stream.h"
#include "meter/meter_event_sink.h"

namespace {

using namespace qnvx;
using capture::Chunk;
using testing::Bytes;

constexpr std::uint32_t kSegment = 1460;
constexpr std::size_t kPattern = 1000; // segments in one repeating pattern of arrivals

struct Arrival {
  std::uint32_t offset; // in the pattern's stream bytes
  std::uint32_t length;
};

// One pattern: in order, or with every tenth pair of neighbours swapped (10 % of segments
// early or late), or with every tenth segment sent twice.
enum class Pattern { in_order, reordered, retransmitted };

std::vector<Arrival> arrivals(Pattern pattern) {
  std::vector<Arrival> out;
  for (std::uint32_t i = 0; i < kPattern; ++i) {
    out.push_back({i * kSegment, kSegment});
    if (pattern == Pattern::retransmitted && i % 10 == 9) out.push_back(out.back());
  }
  if (pattern == Pattern::reordered)
    for (std::size_t i = 0; i + 1 < out.size(); i += 20)
      std::swap(out[i], out[i + 1]);
  return out;
}

void run_reassembly(benchmark::State& state, Pattern pattern) {
  const std::vector<Arrival> plan = arrivals(pattern);
  const Bytes stream(kPattern * kSegment, 0x5A);
  capture::TcpReassembler r;
  std::vector<Chunk> chunks;
  std::uint32_t base = 4'294'000'000u; // crosses the wrap during the run
  std::int64_t now = 0;
  std::size_t at = 0;
  std::uint64_t copied = 0, released = 0, segments = 0;
  for (auto _ : state) {
    const Arrival a = plan[at];
    const auto payload = std::span(stream).subspan(a.offset, a.length);
    capture::reassemble_segment(r, base + a.offset, payload, std::chrono::nanoseconds(now += 1000),
                                "bench", chunks);
    for (const Chunk& c : chunks) {
      const auto bytes = c.bytes();
      released += bytes.size();
      // A view into the payload was not copied; a held chunk was, when it was held.
      if (bytes.data() < payload.data() || bytes.data() >= payload.data() + payload.size())
        copied += bytes.size();
    }
    benchmark::DoNotOptimize(chunks.data());
    ++segments;
    if (++at == plan.size()) {
      at = 0;
      base += static_cast<std::uint32_t>(stream.size());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(segments));
  state.counters["copied_B_per_segment"] =
      static_cast<double>(copied) / static_cast<double>(segments);
  state.counters["released_B_per_segment"] =
      static_cast<double>(released) / static_cast<double>(segments);
}

void BM_ReassembleInOrder(benchmark::State& state) {
  run_reassembly(state, Pattern::in_order);
}
void BM_ReassembleReordered10Percent(benchmark::State& state) {
  run_reassembly(state, Pattern::reordered);
}
void BM_ReassembleRetransmitted10Percent(benchmark::State& state) {
  run_reassembly(state, Pattern::retransmitted);
}
BENCHMARK(BM_ReassembleInOrder);
BENCHMARK(BM_ReassembleReordered10Percent);
BENCHMARK(BM_ReassembleRetransmitted10Percent);

// 200,000 hostile segments of one stream, each ahead of a gap: one-byte segments just past
// the expected number, every other byte, and between them 1,460-byte segments further on,
// each starting 29 bytes after the one before (overlapping, so all fit in the resync
// window). A skip to the nearest held segment then releases a single byte. Counts the most
// the reassembler held after any segment, against the limit plus one segment.
void BM_ReassembleHostileSegments(benchmark::State& state) {
  constexpr std::uint32_t kHostile = 200'000;
  constexpr std::uint32_t kBase = 4'294'000'000u; // crosses the wrap
  constexpr std::uint32_t kFar = 1 << 20;
  constexpr std::chrono::nanoseconds kNow{}; // no gap ever times out
  const Bytes payload(kSegment, 0x5A);
  std::uint64_t held_max = 0;
  for (auto _ : state) {
    capture::TcpReassembler r;
    std::vector<Chunk> chunks;
    capture::reassemble_segment(r, kBase, std::span(payload).first(1), kNow, "bench", chunks);
    for (std::uint32_t i = 0; i < kHostile / 2; ++i) {
      capture::reassemble_segment(r, kBase + 2 + 2 * i, std::span(payload).first(1), kNow, "bench",
                                  chunks);
      capture::reassemble_segment(r, kBase + kFar + 29 * i, payload, kNow, "bench", chunks);
      held_max = std::max(held_max, r.held_bytes);
    }
    benchmark::DoNotOptimize(chunks.data());
  }
  const double bound = static_cast<double>(capture::ReassemblyConfig{}.held_bytes_limit + kSegment);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kHostile);
  state.counters["held_max_B"] = static_cast<double>(held_max);
  state.counters["held_max_per_bound"] = static_cast<double>(held_max) / bound;
}
BENCHMARK(BM_ReassembleHostileSegments)->Unit(benchmark::kMillisecond);

// Game messages of 10 to 200 bytes with opcodes of the known list, until `bytes` are filled:
// each body a fixed layout per opcode with four varying bytes (an id, a value) in front.
// With `junk`, runs three times as long as each message stand between them, of bytes that
// the framing skips one at a time (zero bytes and lengths of 1, 2 and 3): the slow path.
Bytes game_bytes(std::size_t bytes, bool junk) {
  static constexpr std::array<std::array<std::uint8_t, 2>, 4> kOps{
      {{0x04, 0x38}, {0x00, 0x8D}, {0x33, 0x36}, {0x2A, 0x38}}};
  std::mt19937 random(11);
  Bytes out;
  while (out.size() < bytes) {
    const std::size_t op = random() % kOps.size();
    Bytes body(random() % 190 + 5);
    for (std::size_t i = 0; i < body.size(); ++i)
      body[i] = static_cast<std::uint8_t>(i < 4 ? random() : i * 7 + op);
    const Bytes m = testing::game_message(kOps[op], body);
    out.insert(out.end(), m.begin(), m.end());
    if (junk)
      for (std::size_t i = 0; i < 3 * m.size(); ++i)
        out.push_back(static_cast<std::uint8_t>(random() % 4));
  }
  out.resize(bytes);
  return out;
}

void run_decode(benchmark::State& state, bool junk) {
  const Bytes bytes = game_bytes(65'536, junk);
  capture::DecoderContext ctx = capture::new_combat_context(
      "bench", capture::new_capture_store(), std::make_shared<meter::MeterEventSink>());
  std::uint64_t consumed = 0;
  for (auto _ : state)
    consumed += capture::decode_stream(ctx, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(consumed));
}

void BM_DecodeCleanFrames(benchmark::State& state) {
  run_decode(state, false);
}
void BM_DecodeGarbageHeavy(benchmark::State& state) {
  run_decode(state, true);
}
BENCHMARK(BM_DecodeCleanFrames);
BENCHMARK(BM_DecodeGarbageHeavy);

// A top-level bundle of 128 KiB of game messages, its LZ4 block and its plain size.
struct Bundle {
  Bytes plain = game_bytes(131'072, false);
  Bytes framed = testing::bundle_message(plain, true);
  std::span<const std::uint8_t> from_ff() const {
    return std::span(framed).subspan(framed.size() - block().size() - 6);
  }
  std::span<const std::uint8_t> block() const { return block_bytes; }
  Bytes block_bytes = testing::lz4_block(plain);
};

const Bundle& bundle() {
  static const Bundle b;
  return b;
}

void BM_Lz4DecompressSafe(benchmark::State& state) {
  const Bundle& b = bundle();
  if (b.framed.size() > capture::kMaxMessageLength - 2)
    state.SkipWithError("the bundle does not fit one top-level message");
  std::vector<char> out(b.plain.size());
  for (auto _ : state) {
    const int n =
        LZ4_decompress_safe(reinterpret_cast<const char*>(b.block().data()), out.data(),
                            static_cast<int>(b.block().size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.plain.size()));
  state.counters["ratio"] = static_cast<double>(b.plain.size()) / b.block().size();
}

void BM_Lz4BlockDecompress(benchmark::State& state) {
  const Bundle& b = bundle();
  for (auto _ : state) {
    auto plain = capture::lz4::decompress(b.block(), b.plain.size());
    benchmark::DoNotOptimize(plain->data.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.plain.size()));
}

void BM_UnpackBundle(benchmark::State& state) {
  const Bundle& b = bundle();
  capture::DecoderContext ctx = capture::new_combat_context(
      "bench", capture::new_capture_store(), std::make_shared<meter::MeterEventSink>());
  const auto routed = [&ctx] {
    const auto stats = capture::flow_stats_of(ctx.diagnostics->flows, "bench");
    return stats ? stats->counted.total : std::uint64_t{0};
  };
  const std::uint64_t before = routed();
  for (auto _ : state)
    capture::unpack_bundle(ctx, b.from_ff());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.plain.size()));
  state.counters["messages"] =
      static_cast<double>(routed() - before) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Lz4DecompressSafe);
BENCHMARK(BM_Lz4BlockDecompress);
BENCHMARK(BM_UnpackBundle);

} // namespace
