// The meter tick: one tick's work at the size of a realistic fight and of a very large one,
// the snapshot's event payload on its own, and the processor time of a running meter
// without traffic.
//
// The fights: 12 players on a boss and nine adds, and 24 players on 500 targets, 25 skills
// each (3,000 and 300,000 skill figures), with names, hit times and the targets' hit points.
// A quiet tick computes the snapshot and finds its total unchanged; a tick after a hit also
// writes the snapshot's JSON and posts it (the event channel has no worker here, so the post
// ends there, its memory kept for the next payload as after an emit). The payload is timed both
// ways in one run: written as text, and as the JSON value read back from the text and dumped, as
// the tick did before (the same bytes). The idle meter runs its real tick thread on the system
// clock for five seconds; the figure is the process's processor time over that wall time, in
// percent of one core (goal: under 0.5 %). The paths are the tests' fake, so nothing is written
// outside a temporary folder.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include "base/json_codec.h"
#include "fake_platform.h"
#include "meter/combat_state.h"
#include "meter/meter_engine.h"
#include "meter/meter_lifecycle.h"
#include "meter/meter_tick.h"
#include "meter/snapshot_calculator.h"

namespace {

using namespace qnvx;

constexpr std::uint32_t kFirstPlayer = 1001;
constexpr std::uint32_t kFirstTarget = 5000;
constexpr std::uint32_t kSkills = 25;
constexpr double kStartS = 1'700'000'000.0;

meter::CombatState fight_state(std::uint32_t players, std::uint32_t targets) {
  meter::CombatState s;
  s.combat_start = kStartS;
  s.main_actor_id = kFirstPlayer;
  s.main_actor_name = "Player0";
  s.last_target = s.last_target_by_main = kFirstTarget;
  for (std::uint32_t p = 0; p < players; ++p)
    s.named_players.insert(kFirstPlayer + p, "Player" + std::to_string(p));
  for (std::uint32_t t = 0; t < targets; ++t) {
    const std::uint32_t target = kFirstTarget + t;
    s.target_mob_code.insert(target, 2'000'100 + t);
    s.target_hp.insert(target, {1'000'000, 5'000'000});
    for (std::uint32_t p = 0; p < players; ++p) {
      const std::uint32_t actor = kFirstPlayer + p;
      s.target_hits[target].by_actor[actor] = {kStartS + p, kStartS + 120 + p};
      for (std::uint32_t k = 0; k < kSkills; ++k)
        meter::add_hit(meter::skill_stats_to_change(s, target, actor, 11'000'000 + k * 10'000),
                       1'000 + 37 * k + p, {{"CRITICAL", 1}});
    }
  }
  return s;
}

struct Fight {
  testing::FakePlatform fake;
  std::shared_ptr<meter::MeterEngine> engine;
  meter::TickState state;

  explicit Fight(const benchmark::State& bench)
      : engine(meter::new_meter_engine(std::make_shared<meter::MeterStore>(
            fight_state(static_cast<std::uint32_t>(bench.range(0)),
                        static_cast<std::uint32_t>(bench.range(1))),
            meter::ReferenceTables{}))),
        state(meter::new_tick_state(*engine)) {
    fake.clock.set_wall_ms(static_cast<std::uint64_t>(kStartS * 1000) + 130'000);
    meter::run_tick(*engine, state); // posts the first snapshot
  }
};

void fight_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"players", "targets"})->Args({12, 10})->Args({24, 500});
}

void BM_QuietTick(benchmark::State& bench) {
  Fight fight(bench);
  for (auto _ : bench)
    meter::run_tick(*fight.engine, fight.state);
}
BENCHMARK(BM_QuietTick)->Apply(fight_sizes)->Unit(benchmark::kMicrosecond);

void BM_TickAfterAHit(benchmark::State& bench) {
  Fight fight(bench);
  for (auto _ : bench) {
    fight.engine->store->with_state([](meter::CombatState& s) {
      meter::add_hit(meter::skill_stats_to_change(s, kFirstTarget, kFirstPlayer, 11'000'000), 1'500,
                     {});
    });
    meter::run_tick(*fight.engine, fight.state);
  }
}
BENCHMARK(BM_TickAfterAHit)->Apply(fight_sizes)->Unit(benchmark::kMicrosecond);

void BM_SnapshotPayload(benchmark::State& bench) {
  Fight fight(bench);
  const auto snapshot = meter::compute_meter_snapshot(*fight.engine->store);
  const bool as_text = bench.range(2) != 0;
  std::size_t bytes = 0;
  for (auto _ : bench) {
    const std::string payload =
        as_text ? meter::snapshot_event_text(*snapshot)
                : nlohmann::ordered_json(base::json_form::to_value(*snapshot))
                      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    bytes = payload.size();
  }
  bench.counters["bytes"] = static_cast<double>(bytes);
  bench.SetLabel(as_text ? "written as text" : "value read back and dumped");
}
BENCHMARK(BM_SnapshotPayload)
    ->ArgNames({"players", "targets", "text"})
    ->ArgsProduct({{12}, {10}, {0, 1}})
    ->ArgsProduct({{24}, {500}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleMeterCpu(benchmark::State& bench) {
  testing::FakePlatform fake;
  platform::install({.clock = platform::system_services().clock});
  auto engine = meter::new_meter_engine(
      std::make_shared<meter::MeterStore>(meter::CombatState{}, meter::ReferenceTables{}));
  constexpr auto kRun = std::chrono::seconds(5);
  double cpu = 0;
  for (auto _ : bench) {
    meter::start_meter(*engine);
    const double before = cpu_seconds();
    std::this_thread::sleep_for(kRun);
    cpu = cpu_seconds() - before;
    meter::stop_meter(*engine);
  }
  bench.counters["cpu_percent_of_a_core"] =
      100.0 * cpu / std::chrono::duration<double>(kRun).count();
  std::this_thread::sleep_for(2 * meter::kTickInterval); // the loop ends at its next wake-up
}
BENCHMARK(BM_IdleMeterCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
