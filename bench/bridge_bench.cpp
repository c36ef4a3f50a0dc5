// The web bridge under load: one invoke's round trip, and events fanned out to five pages.

#include <benchmark/benchmark.h>

#include "loopback_client.h"
#include "running_host.h"

namespace {

using qnvx::testing::RunningHost;
using qnvx::testing::WsClient;
using qnvx::web_host::Json;

qnvx::testing::CommandRegistry echo_only() {
  qnvx::testing::CommandRegistry commands;
  (void)commands.add_sync(
      "echo",
      [](const qnvx::web_host::PageCall& call, qnvx::platform::AppShell&) -> qnvx::web_host::Reply {
        return call.args;
      });
  return commands;
}

std::unique_ptr<WsClient> open_page(RunningHost& running) {
  auto page = WsClient::open(running.port(), running.bridge_target());
  if (!page) throw std::runtime_error(page.error());
  return std::move(*page);
}

// A page's invoke through the bridge thread, the main loop and back.
void BM_InvokeRoundTrip(benchmark::State& state) {
  RunningHost running(echo_only());
  auto page = open_page(running);
  const Json args = {{"totalDamage", 123456}, {"name", "玩家#42"}};
  for (auto _ : state)
    benchmark::DoNotOptimize(page->call("echo", args));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeRoundTrip)->UseRealTime();

// Events from the back end, each delivered to every one of five open pages.
void BM_EventFanOutToFivePages(benchmark::State& state) {
  constexpr int kPages = 5;
  constexpr int kBatch = 1000;
  RunningHost running(echo_only());
  std::vector<std::unique_ptr<WsClient>> pages;
  for (int i = 0; i < kPages; ++i) {
    pages.push_back(open_page(running));
    pages.back()->call("echo"); // registered for events once answered
  }
  const std::string payload = R"({"totalDamage":123456,"combatInfos":{"pingMs":35}})";
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      running.host().shell().emit("meter-snapshot", payload);
    for (auto& page : pages)
      for (int i = 0; i < kBatch; ++i)
        benchmark::DoNotOptimize(page->read());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["deliveries_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBatch * kPages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventFanOutToFivePages)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
