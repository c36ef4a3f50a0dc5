// The two store operations of the packet dispatch thread that every hit-point and buff record
// reaches, on tables at their limits: update_target_hp with 5,000 entities already in the
// target table (and 2,000 players in the player table), and track_buff_interval with 2,000
// live buff keys, each refreshed in turn with a record that is not fresh (no file write, as
// in a fight where the durations are learned). The platform is the tests' fake.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "fake_platform.h"
#include "meter/buff_tracker.h"
#include "meter/combat_state.h"
#include "meter/hit_points.h"

namespace {

using namespace qnvx;

constexpr std::uint64_t kT0 = 1'700'000'000'000;
constexpr std::uint32_t kFirstMob = 100'000;
constexpr std::uint32_t kFirstPlayer = 200'000;

void BM_UpdateTargetHp(benchmark::State& state) {
  testing::FakePlatform fake;
  fake.clock.set_wall_ms(kT0);
  meter::MeterStore store{meter::CombatState{}, {}};
  store.with_state([](meter::CombatState& s) {
    for (std::uint32_t i = 0; i < meter::kEntityTableLimit; ++i) {
      s.target_hp.insert(kFirstMob + i, {50'000'000, 50'000'000});
      s.target_mob_code.insert(kFirstMob + i, 2'000'000 + i % 64);
    }
    for (std::uint32_t i = 0; i < meter::kPlayerTableLimit; ++i)
      s.named_players.insert(kFirstPlayer + i, "Player" + std::to_string(i));
  });
  std::uint32_t n = 0;
  std::uint64_t hp = 40'000'000;
  for (auto _ : state) {
    // Nine monster records for each player record, as in a mixed fight.
    const std::uint32_t id = n % 10 == 9 ? kFirstPlayer + n % meter::kPlayerTableLimit
                                         : kFirstMob + n % meter::kEntityTableLimit;
    meter::update_target_hp(store, id, hp);
    hp = hp > 1'000 ? hp - 997 : 40'000'000;
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateTargetHp);

void BM_TrackBuffInterval(benchmark::State& state) {
  testing::FakePlatform fake;
  fake.clock.set_wall_ms(kT0);
  meter::MeterStore store{meter::CombatState{}, {}};
  const auto key_of = [](std::uint32_t i) {
    return meter::BuffKey{1'000 + i % 50, 2'000 + i % 40, 11'000'000 + i};
  };
  for (std::uint32_t i = 0; i < meter::kBuffKeyLimit; ++i) {
    const meter::BuffKey key = key_of(i);
    meter::track_buff_interval(store,
                               {key.target_id, key.actor_id, key.skill_code, 10'000, false, {}});
  }
  std::uint32_t n = 0;
  std::uint64_t now = kT0;
  for (auto _ : state) {
    const meter::BuffKey key = key_of(n % meter::kBuffKeyLimit);
    now += 3;
    fake.clock.set_wall_ms(now);
    benchmark::DoNotOptimize(meter::track_buff_interval(
        store, {key.target_id, key.actor_id, key.skill_code, 10'000 - n % 5'000, false, {}}));
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  store.with_state([&](const meter::CombatState& s) {
    state.counters["keys"] = static_cast<double>(s.buff_key_order.size());
  });
}
BENCHMARK(BM_TrackBuffInterval);

} // namespace
