// The engine snapshot of a heavy settings file, 10 profiles of 20 sequences of 100 steps each
// (goal: under 1 ms for one snapshot), and of an everyday one, 1 profile of 3 sequences of 10
// steps: the text that get_snapshot replies with, and the announced form ("config-changed"),
// the same record in the writer's own dialect.

#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "base/json_codec.h"
#include "capture/capture_health.h"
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

// The reply's text: written directly, and as the value read back from the record's text and
// dumped, as the reply was built before (the same bytes), in one run.
void BM_EngineSnapshot(benchmark::State& state) {
  testing::FakePlatform fake;
  testing::FreshAppState fresh;
  settings_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2)));
  const bool as_text = state.range(3) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string reply = as_text ? input::snapshot_with_health("get_snapshot", "{}") : [] {
      auto value = base::json_form::to_ordered_value(input::take_engine_snapshot());
      value["captureHealth"] = capture::read_capture_health();
      return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }();
    bytes = reply.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(as_text ? "written as text" : "value read back and dumped");
}
BENCHMARK(BM_EngineSnapshot)
    ->ArgNames({"profiles", "sequences", "steps", "text"})
    ->ArgsProduct({{10}, {20}, {100}, {0, 1}})
    ->ArgsProduct({{1}, {3}, {10}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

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
