// The engine snapshot of a heavy settings file, 10 profiles of 20 sequences of 100 steps each
// (goal: under 1 ms for one snapshot), and of an everyday one, 1 profile of 3 sequences of 10
// steps. engine_snapshot builds the JSON value that get_snapshot replies with; the announced
// form ("config-changed") is the same record written as text.

#include <string>

#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "base/json_codec.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "input/engine_snapshot.h"

namespace {

using namespace qnvx;

// `profiles` profiles of `sequences` sequences of `steps` steps each.
void settings_of(int profiles, int sequences, int steps) {
  app::change_settings([=](base::AppConfig& c) {
    c.profiles.clear();
    for (int p = 0; p < profiles; ++p) {
      base::Profile profile = base::default_profile();
      profile.name = "方案" + std::to_string(p);
      profile.backend = "vendor";
      profile.keys = {{.key = "Q", .interval_ms = 20}, {.key = "E", .interval_ms = 20}};
      for (int s = 0; s < sequences; ++s) {
        base::SkillSequenceConfig sequence;
        sequence.enabled = s == 0;
        sequence.triggerKey = "F" + std::to_string(s % 12 + 1);
        sequence.loopCount = 5;
        sequence.name = "序列" + std::to_string(s);
        sequence.triggerMode = "toggle";
        for (int i = 0; i < steps; ++i)
          sequence.steps.push_back({std::string(1, static_cast<char>('1' + i % 9)),
                                    static_cast<std::uint32_t>(50 + i), base::SeqStepAction::tap});
        profile.sequences.push_back(std::move(sequence));
      }
      c.profiles.push_back(std::move(profile));
    }
    c.active_profile = static_cast<std::uint64_t>(profiles / 2);
  });
}

void BM_EngineSnapshot(benchmark::State& state) {
  testing::FakePlatform fake;
  testing::FreshAppState fresh;
  settings_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2)));
  for (auto _ : state)
    benchmark::DoNotOptimize(input::engine_snapshot());
  state.counters["bytes"] = static_cast<double>(input::engine_snapshot().dump().size());
}
BENCHMARK(BM_EngineSnapshot)->Args({10, 20, 100})->Args({1, 3, 10})->Unit(benchmark::kMillisecond);

void BM_EngineSnapshotText(benchmark::State& state) {
  testing::FakePlatform fake;
  testing::FreshAppState fresh;
  settings_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2)));
  for (auto _ : state)
    benchmark::DoNotOptimize(base::json_form::write_text(input::take_engine_snapshot(),
                                                         base::json_form::Layout::compact));
}
BENCHMARK(BM_EngineSnapshotText)
    ->Args({10, 20, 100})
    ->Args({1, 3, 10})
    ->Unit(benchmark::kMillisecond);

} // namespace
