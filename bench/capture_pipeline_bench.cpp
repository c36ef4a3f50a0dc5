// The capture pipeline from a capture file to the combat store: libpcap replay, the
// receive-loop filter, the packet queue, the dispatch thread with the stream dispatcher,
// reassembly, framing, the opcode dispatch, the damage parsers and the capture store, to
// the meter engine's store. 100,000 packets of the game's combat stream, each one 04 38
// message of two hits; beside it, in the second run, two decoy streams that pass the marker
// test too (so each gets its three decoders) and send as much as it does; and the stream
// alone again with the packet corpus on, every damage message of the locked stream queued
// for its writer thread (which drops what it cannot keep up with).
//
// Figures: packets/s and damage records/s (records the store received), both over the
// whole run; and the same stream alone through the dispatcher on one thread (items/s are
// packets per second of its CPU time). The feeder waits while the queue is full instead of
// dropping, so every packet is counted.

#include <chrono>
#include <thread>
#include <utility>

#include <benchmark/benchmark.h>

#include "capture/capture_store.h"
#include "capture/decode_diagnostics.h"
#include "capture/packet_corpus.h"
#include "capture/receive_loop.h"
#include "capture/shadow_stats.h"
#include "capture/stream_dispatcher.h"
#include "combat_stream.h"
#include "meter/meter_event_sink.h"
#include "platform/pcap_capture.h"

namespace {

using namespace qnvx;
using testing::Bytes;

constexpr std::size_t kPackets = 100'000;
constexpr std::size_t kMarkers = 13; // a stream becomes a candidate past 12

// The locked stream (the smallest key) and `decoys` others, each `kPackets / (decoys + 1)`
// packets, interleaved; every stream starts with its marker segments and an identity.
std::vector<testing::Frame> capture_frames(int decoys) {
  std::vector<bench::ServerStream> streams{{{{1, 2, 3, 4}, 7777}}};
  for (int d = 0; d < decoys; ++d)
    streams.push_back({{{5, 6, 7, static_cast<std::uint8_t>(8 + d)}, 7777}});
  const Bytes marker = bench::marker_message();
  const Bytes identity = testing::framed(testing::identity_message({}), 3);
  std::vector<testing::Frame> frames;
  double time = 1'700'000'000;
  for (bench::ServerStream& s : streams)
    for (std::size_t i = 0; i < kMarkers; ++i)
      frames.push_back(bench::segment(s, marker, time += 0.001));
  for (bench::ServerStream& s : streams)
    frames.push_back(bench::segment(s, identity, time += 0.001));
  const std::size_t per_stream = kPackets / streams.size();
  for (std::size_t n = 0; n < per_stream; ++n)
    for (bench::ServerStream& s : streams)
      frames.push_back(bench::segment(s, bench::hits(n), time += 0.0001));
  return frames;
}

// One run of the file through the pipeline; gives the packets read.
std::size_t run_capture(const std::filesystem::path& file, std::size_t frames,
                        std::uint64_t locked_records, std::uint64_t shadow_records) {
  meter::MeterEngine& engine = *meter::meter_engine();
  const std::uint64_t records_before = meter::damage_records_seen(engine);
  platform::ReplaySource replay(file, platform::ReplayPace::fastest);
  auto handle = replay.open("tcp and ip");
  auto queue = std::make_shared<capture::PacketQueue>(capture::kCaptureQueueCapacity);
  capture::StreamDispatcher dispatcher(queue, capture::new_capture_store(),
                                       std::make_shared<meter::MeterEventSink>());
  const capture::ShadowTotals& shadow = dispatcher.shared.state->state.diagnostics->shadow.totals;
  capture::start_dispatch_thread(dispatcher);
  capture::CandidatePairs pairs(platform::clock().monotonic());
  std::vector<std::uint8_t> buffer(capture::kReceiveBufferBytes);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto n = (*handle)->receive(buffer);
    const auto segment = capture::select_packet(pairs, std::span(buffer).first(n ? n->size : 0),
                                                platform::clock().monotonic());
    if (!segment) continue;
    capture::CapturedPacket packet = capture::to_captured_packet(*segment);
    while (!queue->try_send(packet))
      std::this_thread::yield();
  }
  while (meter::damage_records_seen(engine) - records_before < locked_records ||
         shadow.records.load() < shadow_records)
    std::this_thread::yield();
  (*handle)->shutdown();
  capture::stop_dispatch_thread(dispatcher);
  return frames;
}

void BM_CapturePipeline(benchmark::State& state) {
  const int decoys = static_cast<int>(state.range(0));
  bench::PipelineServices services;
  if (state.range(1) != 0) services.env.set("QNVX_CORPUS", "1");
  const auto frames = capture_frames(decoys);
  const auto file = services.dir / "capture.pcap";
  testing::write_pcap(file, frames);
  const std::uint64_t per_stream = kPackets / static_cast<std::uint64_t>(decoys + 1);
  const std::uint64_t locked_records = per_stream * bench::kRecordsPerHitMessage;
  std::size_t packets = 0;
  for (auto _ : state)
    packets += run_capture(file, frames.size(), locked_records,
                           locked_records * static_cast<std::uint64_t>(decoys));
  state.counters["packets/s"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(locked_records * state.iterations()), benchmark::Counter::kIsRate);
}

// The same stream alone on one core: the packets read from the file beforehand, then each
// through the receive filter and the dispatcher (reassembly, framing, parsers, stores) on the
// benchmark's thread, with no queue between them. Rates are per second of that thread's CPU
// time, so a machine busy with other work changes them little.
void BM_PipelineOneCore(benchmark::State& state) {
  bench::PipelineServices services;
  const auto frames = capture_frames(0);
  const auto file = services.dir / "capture.pcap";
  testing::write_pcap(file, frames);
  platform::ReplaySource replay(file, platform::ReplayPace::fastest);
  auto handle = replay.open("tcp and ip");
  // Each packet with its capture time, as a live driver stamps it before the receive loop
  // takes it: a replayed file gives none, and the loop would read the wall clock per packet.
  std::vector<std::pair<std::vector<std::uint8_t>, std::chrono::nanoseconds>> packets;
  std::vector<std::uint8_t> buffer(capture::kReceiveBufferBytes);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto n = (*handle)->receive(buffer);
    if (n)
      packets.emplace_back(
          std::vector(buffer.begin(), buffer.begin() + static_cast<long>(n->size)),
          n->captured_at.value_or(std::chrono::milliseconds(platform::clock().wall_ms())));
  }
  (*handle)->shutdown();
  meter::MeterEngine& engine = *meter::meter_engine();
  std::uint64_t records = 0;
  for (auto _ : state) {
    const std::uint64_t records_before = meter::damage_records_seen(engine);
    capture::StreamDispatcher dispatcher(std::make_shared<capture::PacketQueue>(1),
                                         capture::new_capture_store(),
                                         std::make_shared<meter::MeterEventSink>());
    capture::DispatcherState& dispatch = dispatcher.shared.state->state;
    capture::CandidatePairs pairs(platform::clock().monotonic());
    for (const auto& [bytes, captured_at] : packets)
      if (const auto segment = capture::select_packet(pairs, bytes, platform::clock().monotonic()))
        // The dispatch loop's own read of the clock for the packet's turn.
        capture::dispatch_packet(dispatch, *dispatcher.shared.locked,
                                 capture::to_captured_packet(*segment, captured_at),
                                 platform::clock().monotonic());
    records += meter::damage_records_seen(engine) - records_before;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(packets.size()));
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipelineOneCore)->Unit(benchmark::kMillisecond)->Iterations(5);

// The corpus writer's part of a burst: the same stream's damage messages as lines of one
// batch. Items/s against the one-core pipeline's packets/s (one message each) says how far
// the writer outpaces the decoding that fills its channel.
void BM_CorpusLines(benchmark::State& state) {
  std::vector<capture::CorpusEntry> entries;
  for (std::size_t n = 0; n < 8'000; ++n)
    entries.push_back({1'700'000'000'000 + n, bench::hits(n)});
  std::string batch;
  for (auto _ : state) {
    batch.clear();
    for (const auto& entry : entries)
      capture::append_corpus_line(batch, entry);
    benchmark::DoNotOptimize(batch.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_CorpusLines)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CapturePipeline)
    ->ArgNames({"decoys", "corpus"})
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
