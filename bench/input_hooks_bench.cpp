// The keyboard hook procedure's time per event, with the settings free and while another
// thread holds their write lock all the time (goal: p99 under 50 µs either way): the hook never
// waits for the settings. Each event is a press of a running sequence trigger, posted to a
// channel that is emptied outside the timing.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "input/input_hooks.h"
#include "input/key_engine.h"

namespace {

using namespace qnvx;

void BM_KeyboardHookProcedure(benchmark::State& state) {
  const bool writer_holds_lock = state.range(0) != 0;
  testing::FakePlatform fake; // the settings in a temporary folder
  testing::FreshAppState fresh;
  app::change_settings([](base::AppConfig& c) {
    base::Profile& profile = base::active_profile(c);
    profile.keys = {{.key = "W"}};
    base::SkillSequenceConfig sequence;
    sequence.enabled = true;
    sequence.triggerKey = "Q";
    profile.sequences = {sequence};
  });
  input::engine_start();
  input::HookChannel channel;
  input::HOOK_EVENTS = &channel;
  std::atomic<bool> holding{false};
  std::jthread writer;
  if (writer_holds_lock) {
    std::shared_mutex& settings = app::app_state().config_mutex;
    writer = std::jthread([&settings, &holding](std::stop_token stop) {
      std::unique_lock lock(settings);
      holding = true;
      while (!stop.stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!holding)
      std::this_thread::yield();
  }

  const platform::KeyHookRecord press{0x51, platform::KeyMessage::key_down, false};
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(input::keyboard_hook_proc(press));
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    micros.push_back(took.count());
    state.PauseTiming();
    while (channel.try_pop()) {
    }
    state.ResumeTiming();
  }
  writer = {};
  input::HOOK_EVENTS = nullptr;
  std::ranges::sort(micros);
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
  }
}
BENCHMARK(BM_KeyboardHookProcedure)
    ->ArgName("writer_holds_lock")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200'000);

} // namespace
