// ingest_damage on a warmed store: every record of a generated fight has been taken once
// before timing, so the tables already hold their targets, actors and skills, as in a fight
// under way. The fight: a party of six with two summons on forty mobs and a boss, the mobs
// hitting back and a cleric healing (PvE); the same with the main actor trading hits with
// ten players (PvP, a fifth of the records). The platform is the tests' fake, so the
// throttled lines of the intake go to a temporary folder.
//
// The capture-side decoder does not feed this yet: the replayed-capture variant comes with it.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fake_platform.h"
#include "generated_hits.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"

namespace {

using namespace qnvx;
using capture::DamageRecord;

constexpr std::uint32_t kMain = 1001;
constexpr std::uint32_t kPartySize = 6;
constexpr std::uint32_t kFirstSummon = 2001;
constexpr std::uint32_t kFirstEnemy = 3001;
constexpr std::uint32_t kEnemies = 10;
constexpr std::uint32_t kFirstMob = 5000;
constexpr std::uint32_t kMobs = 40;
constexpr std::uint32_t kBoss = 5100;
constexpr std::uint32_t kBossCode = 2000999;
constexpr std::uint32_t kHealSkill = 17010000;
constexpr std::uint32_t kMobSkill = 2000000;
constexpr std::size_t kRecords = 1 << 16;

meter::ReferenceTables tables() {
  meter::ReferenceTables t;
  t.boss_whitelist = {kBossCode};
  t.healing_skill_codes = {kHealSkill};
  return t;
}

meter::CombatState fight_state() {
  meter::CombatState s;
  s.main_actor_id = kMain;
  for (std::uint32_t i = 0; i < kPartySize; ++i)
    s.named_players.insert(kMain + i, "Player" + std::to_string(i));
  for (std::uint32_t i = 0; i < kEnemies; ++i)
    s.named_players.insert(kFirstEnemy + i, "Enemy" + std::to_string(i));
  s.summon_owner.insert(kFirstSummon, kMain + 2);
  s.summon_owner.insert(kFirstSummon + 1, kMain + 4);
  for (std::uint32_t i = 0; i < kMobs; ++i)
    s.target_mob_code.insert(kFirstMob + i, 2000100 + i);
  s.target_mob_code.insert(kBoss, kBossCode);
  return s;
}

// One of twelve skills of the player's class.
DamageRecord player_hit(std::mt19937& random, std::uint32_t actor, std::uint32_t target) {
  const std::uint32_t skill_code = bench::player_skill(actor - kMain, random() % 12);
  return bench::player_hit(random, actor, target, skill_code);
}

std::vector<DamageRecord> fight(bool with_pvp) {
  std::mt19937 random(15);
  std::vector<DamageRecord> records;
  records.reserve(kRecords);
  while (records.size() < kRecords) {
    const std::uint32_t roll = random() % 100;
    const std::uint32_t player = kMain + random() % kPartySize;
    const std::uint32_t mob = random() % 10 == 0 ? kBoss : kFirstMob + random() % kMobs;
    const std::uint32_t enemy = kFirstEnemy + random() % kEnemies;
    if (with_pvp && roll < 12) {
      records.push_back(player_hit(random, kMain, enemy));
    } else if (with_pvp && roll < 20) {
      records.push_back(player_hit(random, enemy, kMain));
    } else if (roll < 85) {
      const std::uint32_t actor = roll < 30 ? kFirstSummon + random() % 2 : player;
      records.push_back(player_hit(random, actor, mob));
    } else if (roll < 95) {
      DamageRecord r;
      r.actor_id = mob;
      r.target_id = player;
      r.damage = 100 + random() % 3000;
      r.skill_code = r.ori_skill_code = kMobSkill;
      records.push_back(r);
    } else {
      DamageRecord r;
      r.actor_id = kMain + 5;
      r.target_id = player;
      r.damage = 1000 + random() % 5000;
      r.skill_code = r.ori_skill_code = kHealSkill;
      records.push_back(r);
    }
  }
  return records;
}

void BM_IngestDamageWarmedStore(benchmark::State& state) {
  testing::FakePlatform fake;
  const std::vector<DamageRecord> records = fight(state.range(0) != 0);
  meter::MeterStore store(fight_state(), tables());
  for (const DamageRecord& record : records)
    meter::ingest_damage(store, record);

  std::size_t next = 0;
  for (auto _ : state) {
    meter::ingest_damage(store, records[next]);
    if (++next == records.size()) {
      next = 0;
      fake.clock.advance(std::chrono::milliseconds(100));
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "PvE and PvP" : "PvE");
}

BENCHMARK(BM_IngestDamageWarmedStore)->Arg(0)->Arg(1);

} // namespace
