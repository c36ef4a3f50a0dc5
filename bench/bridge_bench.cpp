// The web bridge under load: one invoke's round trip, events fanned out to five pages, and a
// page's calls while fifty others flood the bridge and one never reads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>
#include <unistd.h>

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

double resident_mb() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Fifty pages each send 2,000 calls at once and read the replies afterwards, and one page sends
// calls without ever reading; meanwhile a page calls one at a time (its reply times), the
// process's resident memory is sampled, and once half the flood is answered the page quits
// (the time until quit_app ran, and until the loop had ended).
void BM_CallsUnderLoad(benchmark::State& state) {
  constexpr int kFloods = 50;
  constexpr int kCallsEach = 2000;
  std::vector<double> reply_ms;
  double rss_growth_mb = 0;
  double quit_ms = 0;
  double loop_end_ms = 0;
  for (auto _ : state) {
    std::atomic<bool> quit_ran{false};
    auto commands = echo_only();
    (void)commands.add_sync("quit_app",
                            [&quit_ran](const qnvx::web_host::PageCall&,
                                        qnvx::platform::AppShell& shell) -> qnvx::web_host::Reply {
                              quit_ran = true;
                              shell.request_exit(0);
                              return Json();
                            });
    auto running = std::make_unique<RunningHost>(std::move(commands));
    auto normal = open_page(*running);
    std::vector<std::unique_ptr<WsClient>> floods;
    for (int i = 0; i < kFloods; ++i)
      floods.push_back(open_page(*running));
    auto stalled = open_page(*running);
    const double rss_before = resident_mb();
    double rss_peak = rss_before;

    std::atomic<int> answered{0};
    std::vector<std::jthread> clients;
    const Json args = {{"totalDamage", 123456}, {"name", "玩家#42"}};
    for (auto& flood : floods)
      clients.emplace_back([&page = *flood, &answered, &args] {
        try {
          for (int i = 0; i < kCallsEach; ++i)
            page.send(Json{{"id", i}, {"cmd", "echo"}, {"args", args}}.dump());
          for (int i = 0; i < kCallsEach; ++i, ++answered)
            (void)page.read();
        } catch (const std::exception&) {
          // the host has gone
        }
      });
    clients.emplace_back([&page = *stalled] {
      const std::string call =
          Json{{"id", 0}, {"cmd", "echo"}, {"args", {{"text", std::string(16u << 10, 'x')}}}}
              .dump();
      try {
        for (;;)
          page.send(call);
      } catch (const std::exception&) {
        // cut off
      }
    });

    while (answered < kFloods * kCallsEach / 2) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(normal->call("echo", args));
      reply_ms.push_back(ms_since(start));
      rss_peak = std::max(rss_peak, resident_mb());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto quit_start = std::chrono::steady_clock::now();
    normal->send(R"({"id":"quit","cmd":"quit_app"})");
    while (!quit_ran)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    quit_ms = ms_since(quit_start);
    while (running->host().shell().dispatch([] {}))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    loop_end_ms = ms_since(quit_start);
    rss_growth_mb = rss_peak - rss_before;
    state.counters["flood_answered_at_quit"] = answered.load();
    running.reset(); // closes every connection, which ends the clients
  }
  std::ranges::sort(reply_ms);
  auto percentile = [&](double p) {
    return reply_ms.empty()
               ? 0.0
               : reply_ms[static_cast<std::size_t>(p * static_cast<double>(reply_ms.size() - 1))];
  };
  state.counters["calls"] = static_cast<double>(reply_ms.size());
  state.counters["p50_ms"] = percentile(0.5);
  state.counters["p99_ms"] = percentile(0.99);
  state.counters["max_ms"] = percentile(1.0);
  state.counters["rss_growth_mb"] = rss_growth_mb;
  state.counters["quit_ms"] = quit_ms;
  state.counters["loop_end_ms"] = loop_end_ms;
}
BENCHMARK(BM_CallsUnderLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
