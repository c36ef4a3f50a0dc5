// The receive loop judges every IPv4 TCP packet of the machine: parse, TLS test, candidate
// sweep, marker scan and pair look-up. Payloads of 64 B, 1.5 KB and the largest IPv4 packet's
// (65,495 B), with random bytes that never form the marker.

#include <random>

#include <benchmark/benchmark.h>

#include "capture/receive_loop.h"
#include "pcap_writer.h"

namespace {

using namespace qnvx;

std::vector<std::uint8_t> packet(const char* line, std::size_t payload_bytes) {
  auto frame = testing::parse_frames(line)->front();
  std::mt19937 random(7);
  frame.payload.resize(payload_bytes);
  for (auto& b : frame.payload) {
    b = static_cast<std::uint8_t>(random());
    if (b == 0x36) b = 0x37; // the marker's last byte never occurs
  }
  return testing::ipv4_packet(frame);
}

void run_filter(benchmark::State& state, const char* line, bool candidate) {
  const auto bytes = packet(line, static_cast<std::size_t>(state.range(0)));
  capture::CandidatePairs pairs(std::chrono::nanoseconds(0));
  if (candidate) pairs.last_marker[7777u << 16 | 50000u] = std::chrono::nanoseconds(0);
  std::int64_t now = 0;
  for (auto _ : state) {
    auto selected = capture::select_packet(pairs, bytes, std::chrono::nanoseconds(now += 1000));
    benchmark::DoNotOptimize(selected);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_ReceiveFilterOtherTraffic(benchmark::State& state) {
  run_filter(state, "tcp 10.0.0.5:50001 > 1.2.3.4:443", false);
}
void BM_ReceiveFilterGameConnection(benchmark::State& state) {
  run_filter(state, "tcp 10.0.0.5:50000 > 1.2.3.4:7777", true);
}

BENCHMARK(BM_ReceiveFilterOtherTraffic)->Arg(64)->Arg(1500)->Arg(65495);
BENCHMARK(BM_ReceiveFilterGameConnection)->Arg(64)->Arg(1500)->Arg(65495);

} // namespace

BENCHMARK_MAIN();
