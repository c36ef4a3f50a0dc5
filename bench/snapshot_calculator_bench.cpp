// The snapshot calculator on a large fight: 40 targets hit by 12 players with 40 skills each
// (19,200 per-skill figures), every bounded table of the store at its limit (names, classes,
// healing, damage taken, specialisations, summon owners, mob codes, hit points), a roster of
// six. Timed: one run alone, with the reply text, with the event payload; the intake on that
// store with and without a calculator running beside it every 100 ms, as the meter tick
// does; and the longest single intake call in both cases (the longest wait for the store's
// lock). The first two also for one target, a single boss, to show how the cost follows the
// number of figures; the intake also with a roster of one, which skips the roster binding
// pass that the intake runs every 64th record over every named player, so that what is left
// is the calculator's share. Beside them, one run with the same-name merging on and off.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "capture/character_names.h"
#include "fake_platform.h"
#include "generated_hits.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/snapshot_calculator.h"

namespace {

using namespace qnvx;
using capture::DamageRecord;

constexpr std::uint32_t kTargets = 40;
constexpr std::uint32_t kPlayers = 12;
constexpr std::uint32_t kSkills = 40;
constexpr std::uint32_t kFirstPlayer = 1001;
constexpr std::uint32_t kFirstTarget = 50'001;
constexpr std::uint32_t kFirstOther = 100'001; // entities that only fill the tables
constexpr std::size_t kRecords = 1 << 16;

DamageRecord player_hit(std::mt19937& random, std::uint32_t player, std::uint32_t target,
                        std::uint32_t skill) {
  return bench::player_hit(random, player, target,
                           bench::player_skill(player - kFirstPlayer, skill));
}

// Hits of the fight's players on its targets, in random order.
std::vector<DamageRecord> fight_records(std::mt19937& random, std::uint32_t targets) {
  std::vector<DamageRecord> records;
  records.reserve(kRecords);
  while (records.size() < kRecords)
    records.push_back(player_hit(random, kFirstPlayer + random() % kPlayers,
                                 kFirstTarget + random() % targets, random() % kSkills));
  return records;
}

// The tables beside the fight, each at its limit with the fight's entities among the newest.
void fill_bounded_tables(meter::CombatState& s, std::uint32_t roster_members) {
  s.main_actor_id = kFirstPlayer;
  s.main_actor_name = "Player0";
  s.main_combat_power = 123'456;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    const std::uint32_t other = kFirstOther + i;
    s.summon_owner.insert(other, i % 10 == 0 ? kFirstPlayer + i % kPlayers : other + 1);
    s.target_mob_code.insert(other, 2'000'000 + i);
    s.target_hp.insert(other, {1000, 2000});
    s.player_hp.insert(other, {1000, 2000});
    s.known_npcs.insert(other);
  }
  for (std::uint32_t i = 0; i < 2000; ++i) {
    const std::uint32_t other = kFirstOther + i;
    s.named_players.insert(other, "Other" + std::to_string(i));
    s.class_by_actor.insert(other, "gladiator");
    s.healing_by_actor.insert(other, i);
    s.damage_taken_by_player.insert(other, i);
    s.skill_specs_by_actor.insert(other, {{11'000'000, {1, 2}}, {11'010'000, {3}}});
    s.known_players.insert(other);
  }
  for (std::uint32_t i = 0; i < kTargets; ++i) {
    s.target_mob_code.insert(kFirstTarget + i, 2'100'000 + i);
    s.target_hp.insert(kFirstTarget + i, {5'000'000, 10'000'000});
  }
  for (std::uint32_t i = 0; i < kPlayers; ++i) {
    const std::uint32_t player = kFirstPlayer + i;
    const std::string name = "Player" + std::to_string(i);
    s.named_players.insert(player, name);
    s.class_by_actor.insert(player, "gladiator");
    s.healing_by_actor.insert(player, 1000 * i);
    s.damage_taken_by_player.insert(player, 500 * i);
    if (i >= roster_members) continue;
    meter::RosterEntry& member = s.party_roster[capture::normalize_name_key(name)];
    member.name = name;
    member.class_key = "gladiator";
    member.combat_power = 100'000 + i;
  }
}

// Every player has hit every target with every skill, then the records once more.
struct LargeFight {
  testing::FakePlatform fake;
  meter::MeterStore store{meter::CombatState{}, meter::ReferenceTables{}};
  std::vector<DamageRecord> records;

  explicit LargeFight(std::uint32_t targets = kTargets, std::uint32_t roster_members = 6) {
    std::mt19937 random(16);
    store.with_state([&](meter::CombatState& s) { fill_bounded_tables(s, roster_members); });
    for (std::uint32_t target = 0; target < targets; ++target)
      for (std::uint32_t player = 0; player < kPlayers; ++player)
        for (std::uint32_t skill = 0; skill < kSkills; ++skill) {
          meter::ingest_damage(
              store, player_hit(random, kFirstPlayer + player, kFirstTarget + target, skill));
          fake.clock.advance(std::chrono::microseconds(500));
        }
    records = fight_records(random, targets);
    for (const DamageRecord& record : records)
      meter::ingest_damage(store, record);
  }
};

void BM_ComputeMeterSnapshot(benchmark::State& state) {
  LargeFight fight(static_cast<std::uint32_t>(state.range(0)));
  const int output = static_cast<int>(state.range(1));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::optional<meter::MeterSnapshot> snapshot = meter::compute_meter_snapshot(fight.store);
    if (output == 1) {
      bytes = meter::snapshot_reply_text(*snapshot).size();
    } else if (output == 2) {
      benchmark::DoNotOptimize(meter::snapshot_event_text(*snapshot));
    }
    benchmark::DoNotOptimize(snapshot);
  }
  static const char* const kLabels[] = {"snapshot alone", "with the reply text",
                                        "with the event payload"};
  state.SetLabel(kLabels[output]);
  if (bytes != 0) state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ComputeMeterSnapshot)
    ->ArgNames({"targets", "output"})
    ->ArgsProduct({{kTargets, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The same-name merging's share of a run: the large fight (no two players share a nickname,
// so every target's names are grouped and nothing merges) with merging on and switched off.
void BM_SameNameMergingShare(benchmark::State& state) {
  LargeFight fight;
  if (state.range(0) == 0) fight.fake.env.set("QNVX_METER_NO_MERGE", "1");
  for (auto _ : state)
    benchmark::DoNotOptimize(meter::compute_meter_snapshot(fight.store));
  state.SetLabel(state.range(0) != 0 ? "merging on" : "merging off");
}
BENCHMARK(BM_SameNameMergingShare)->ArgName("merge")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The meter tick's calculator: one run every 100 ms while it lives.
std::jthread calculator_beside(meter::MeterStore& store) {
  return std::jthread([&store](std::stop_token stop) {
    while (!stop.stop_requested()) {
      benchmark::DoNotOptimize(meter::compute_meter_snapshot(store));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

void BM_IngestDamageBesideTheCalculator(benchmark::State& state) {
  LargeFight fight(static_cast<std::uint32_t>(state.range(0)),
                   static_cast<std::uint32_t>(state.range(1)));
  std::jthread calculator;
  if (state.range(2) != 0) calculator = calculator_beside(fight.store);
  std::size_t next = 0;
  for (auto _ : state) {
    meter::ingest_damage(fight.store, fight.records[next]);
    if (++next == fight.records.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(2) != 0 ? "calculator every 100 ms" : "no calculator");
}
BENCHMARK(BM_IngestDamageBesideTheCalculator)
    ->ArgNames({"targets", "roster", "calculator"})
    ->ArgsProduct({{kTargets, 1}, {1, 6}, {0, 1}})
    ->MinTime(2.0)
    ->UseRealTime();

// Each intake call timed on its own: the longest is the longest wait for the lock.
void BM_LongestIngestWait(benchmark::State& state) {
  LargeFight fight(kTargets, static_cast<std::uint32_t>(state.range(0)));
  std::jthread calculator;
  if (state.range(1) != 0) calculator = calculator_beside(fight.store);
  std::size_t next = 0;
  std::chrono::nanoseconds longest{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    meter::ingest_damage(fight.store, fight.records[next]);
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    if (++next == fight.records.size()) next = 0;
  }
  state.counters["longest_us"] = std::chrono::duration<double, std::micro>(longest).count();
  state.SetLabel(state.range(1) != 0 ? "calculator every 100 ms" : "no calculator");
}
BENCHMARK(BM_LongestIngestWait)
    ->ArgNames({"roster", "calculator"})
    ->ArgsProduct({{1, 6}, {0, 1}})
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace
