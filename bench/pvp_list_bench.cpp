// build_pvp_list as the meter tick runs it every 100 ms, with the player hit-point table full
// (5,000 entities), 2,000 named players, 40 opponents exchanging damage with the main actor
// and in contact, each with self-buffs among 2,000 timed buff keys, and 60 permanent buffs.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "fake_platform.h"
#include "meter/combat_state.h"
#include "meter/pvp_list.h"

namespace {

using namespace qnvx;

constexpr std::uint64_t kT0 = 1'700'000'000'000;
constexpr std::uint32_t kMain = 1;
constexpr std::uint32_t kFirstPlayer = 1'000;
constexpr std::uint32_t kOpponents = 40;

meter::CombatState pvp_fight() {
  meter::CombatState s;
  s.main_actor_id = kMain;
  for (std::uint32_t i = 0; i < meter::kEntityTableLimit; ++i)
    s.player_hp.insert(kFirstPlayer + i, {30'000 - i, 30'000});
  for (std::uint32_t i = 0; i < meter::kPlayerTableLimit; ++i)
    s.named_players.insert(kFirstPlayer + i, "Player" + std::to_string(i));
  for (std::uint32_t i = 0; i < kOpponents; ++i) {
    const std::uint32_t id = kFirstPlayer + i * 7;
    s.pvp_damage.entry(kMain)[id] = 1'000 + i;
    s.pvp_damage.entry(id)[kMain] = 2'000 + i;
    s.pvp_last_contact_ms.insert(id, kT0 - 1'000);
    s.pvp_last_hit_by_main_ms.insert(id, kT0 - i);
    s.permanent_buffs[{id, id, 19'130'000 + i}] = kT0;
  }
  for (std::uint32_t k = 0; k < meter::kBuffKeyLimit; ++k) {
    const std::uint32_t id = kFirstPlayer + (k % 100) * 7;
    s.buff_intervals[{id, id, 11'000'000 + k}] = {{kT0 - 2'000, kT0 + 8'000}};
  }
  return s;
}

void BM_BuildPvpList(benchmark::State& state) {
  testing::FakePlatform fake;
  fake.clock.set_wall_ms(kT0);
  meter::MeterStore store{pvp_fight(), {}};
  std::size_t listed = 0;
  for (auto _ : state) {
    const auto entries = meter::build_pvp_list(store);
    listed = entries.size();
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_BuildPvpList)->Unit(benchmark::kMicrosecond);

} // namespace
