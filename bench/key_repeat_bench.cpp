// The key repeat's rhythm on the real clock: presses per second of one held key, jitter off,
// at the intervals 20, 54, 100 and 500 ms, against the nominal 1000 / interval (goal: within
// 10 %). The presses are counted from the second on (the first is a fixed 25 + 25 ms), by a
// key output that only notes when each key went down.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "input/key_engine.h"
#include "input/key_events.h"
#include "named_threads.h"
#include "platform/services.h"

namespace {

using namespace qnvx;

class CountingOutput final : public platform::KeyOutput {
public:
  Status send(const platform::InputRecord& record) override {
    const auto* key = std::get_if<platform::KeyboardInput>(&record);
    if (!key || (key->flags & platform::kKeyUp)) return {};
    std::lock_guard lock(mutex_);
    downs_.push_back(platform::clock().monotonic());
    return {};
  }
  std::vector<std::chrono::nanoseconds> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(downs_, {});
  }

private:
  std::mutex mutex_;
  std::vector<std::chrono::nanoseconds> downs_;
};

void BM_KeyRepeatPressRate(benchmark::State& state) {
  const auto interval_ms = static_cast<std::uint64_t>(state.range(0));
  testing::FakePlatform fake; // the settings in a temporary folder
  CountingOutput output;
  const platform::Services previous =
      platform::install({.clock = platform::system_services().clock, .key_output = &output});
  {
    testing::FreshAppState fresh;
    app::change_settings([&](base::AppConfig& c) {
      base::Profile& profile = base::active_profile(c);
      profile.backend = "vendor";
      profile.keys = {{.key = "F", .interval_ms = interval_ms}};
    });
    input::engine_start();
    const auto held_for =
        std::max(std::chrono::milliseconds(2000), std::chrono::milliseconds(10 * interval_ms));
    double rate = 0;
    for (auto _ : state) {
      input::on_key_down("F");
      std::this_thread::sleep_for(held_for);
      input::on_key_up("F");
      if (!testing::wait_for_threads_named("key-repeat", 0)) state.SkipWithError("worker left");
      const std::vector<std::chrono::nanoseconds> downs = output.take();
      if (downs.size() < 3) {
        state.SkipWithError("too few presses");
        break;
      }
      const std::chrono::duration<double> span = downs.back() - downs[1];
      rate = static_cast<double>(downs.size() - 2) / span.count();
    }
    const double nominal = 1000.0 / static_cast<double>(interval_ms);
    state.counters["presses_per_s"] = rate;
    state.counters["nominal_per_s"] = nominal;
    state.counters["ratio"] = rate / nominal;
  }
  platform::install(previous);
}
BENCHMARK(BM_KeyRepeatPressRate)
    ->Arg(20)
    ->Arg(54)
    ->Arg(100)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
