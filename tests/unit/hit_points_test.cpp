#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "meter/combat_state.h"
#include "meter/hit_points.h"
#include "meter/party.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;

constexpr std::uint32_t kBossCode = 2'000'001;
constexpr std::uint32_t kExcludedCode = 2'000'002;
constexpr std::uint32_t kBothCode = 2'000'003; // whitelisted and excluded
constexpr std::uint32_t kPlainCode = 2'000'004;
constexpr std::uint32_t kMonster = 900;
constexpr std::uint32_t kMain = 7;
constexpr std::uint32_t kRival = 50;
constexpr std::uint64_t kNowMs = 1'700'000'000'000;

ReferenceTables boss_tables() {
  ReferenceTables tables;
  tables.boss_whitelist = {kBossCode, kBothCode, 2400032};
  tables.non_boss_exclusions = {kExcludedCode, kBothCode};
  return tables;
}

HpRecord hp_of(const BoundedMap<std::uint32_t, HpRecord>& table, std::uint32_t id) {
  const HpRecord* found = table.find(id);
  return found ? *found : HpRecord{};
}

class HitPointsTest : public testing::StoreTest {
protected:
  HitPointsTest() : StoreTest(boss_tables()) {}

  void SetUp() override {
    StoreTest::SetUp();
    fake.clock.set_wall_ms(kNowMs);
  }

  HpRecord target(std::uint32_t id) {
    return state([&](const CombatState& s) { return hp_of(s.target_hp, id); });
  }
  HpRecord player(std::uint32_t id) {
    return state([&](const CombatState& s) { return hp_of(s.player_hp, id); });
  }
  void name(std::uint32_t id, std::string nickname) {
    state([&](CombatState& s) { s.named_players.insert(id, std::move(nickname)); });
  }
  void code(std::uint32_t id, std::uint32_t mob_code) {
    state([&](CombatState& s) { s.target_mob_code.insert(id, mob_code); });
  }
  // A PvP opponent whom the main actor hit for `damage`.
  void fought(std::uint32_t opponent, std::uint64_t damage) {
    state([&](CombatState& s) {
      s.main_actor_id = kMain;
      PvpOpponent& entry = s.pvp_opponents.entry(opponent);
      entry.statistics[kMain][1].total_damage = damage;
      entry.first_hit_s = 10;
      entry.last_hit_s = 12.5;
    });
  }
  std::size_t finished_fights() {
    return state([](const CombatState& s) { return s.finished_pvp_fights.size(); });
  }
};

TEST_F(HitPointsTest, TheFirstValueIsTheMaximumAndALargerOneIsDropped) {
  update_target_hp(store, kMonster, 12'000);
  EXPECT_EQ(target(kMonster), (HpRecord{12'000, 12'000}));
  update_target_hp(store, kMonster, 15'000);
  EXPECT_EQ(target(kMonster), (HpRecord{12'000, 12'000}));
  update_target_hp(store, kMonster, 8'000);
  EXPECT_EQ(target(kMonster), (HpRecord{8'000, 12'000}));
  // The game's authoritative record replaces the entry whole, a lower maximum included.
  apply_authoritative_hp(store, kMonster, 900, 20'000);
  EXPECT_EQ(target(kMonster), (HpRecord{900, 20'000}));
  apply_authoritative_hp(store, kMonster, 900, 1'000);
  EXPECT_EQ(target(kMonster), (HpRecord{900, 1'000}));
  EXPECT_EQ(list_target_hp(store).at(kMonster), (HpRecord{900, 1'000}));
}

TEST_F(HitPointsTest, AWhitelistedBossIsLoggedAndAValueAboveItsPeakFrozen) {
  code(kMonster, kBossCode);
  update_target_hp(store, kMonster, 5'000);
  update_target_hp(store, kMonster, 6'000);
  update_target_hp(store, kMonster, 0);
  apply_authoritative_hp(store, kMonster, 100, 5'000);
  const auto logged = lines();
  EXPECT_TRUE(has_line(logged, "[METER-HP] tid=900 code=2000001 cur=5000 old_cur=0 max=5000 "
                               "old_max=0 boss_only=false"));
  EXPECT_TRUE(has_line(logged, "[METER-HP-REJECT] tid=900 code=2000001 raw=6000 > max=5000: → "
                               "超历史峰值，丢弃（冻结旧值，不钳 0）"));
  EXPECT_TRUE(has_line(logged, "[METER-HP] zero-hp packet tid=900 code=2000001 prev_cur=5000 "
                               "max=5000 (kill-or-mechanic signal, forensic only)"));
  EXPECT_TRUE(has_line(logged, "[METER-HP-AUTH] tid=900 code=2000001 cur=100 max=5000 (1B92 "
                               "authoritative)"));
  // A training dummy on the whitelist writes none of these lines.
  code(901, 2400032);
  update_target_hp(store, 901, 5'000);
  update_target_hp(store, 901, 0);
  EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(HitPointsTest, PossibleBossesAreThoseAboveTenMillionNotExcluded) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> mob_code;
    std::uint64_t hp;
    bool code_added, target_added, excluded;
  };
  const Case cases[] = {
      {"exactly ten million", kPlainCode, 10'000'000, false, false, false},
      {"one more", kPlainCode, 10'000'001, true, false, false},
      {"without a mob code", std::nullopt, 10'000'001, false, true, false},
      {"an excluded code", kExcludedCode, 50'000'000, false, false, true},
      {"whitelisted and excluded", kBothCode, 50'000'000, true, false, false},
  };
  std::uint32_t id = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    if (c.mob_code) code(id, *c.mob_code);
    const std::uint64_t excluded_before = HP_STAT_COUNTERS.excluded_total.load();
    update_target_hp(store, id, c.hp);
    state([&](const CombatState& s) {
      EXPECT_EQ(c.mob_code && s.possible_boss_codes.contains(*c.mob_code), c.code_added);
      EXPECT_EQ(s.possible_boss_targets.contains(id), c.target_added);
    });
    EXPECT_EQ(HP_STAT_COUNTERS.excluded_total.load() - excluded_before, c.excluded ? 1u : 0u);
    EXPECT_EQ(is_boss_target(store, id),
              c.code_added || c.target_added || (c.mob_code && *c.mob_code == kBothCode));
    state([&](CombatState& s) { s.possible_boss_codes.clear(); });
  }
}

TEST_F(HitPointsTest, BossOnlyKeepsBossesAndPossibleBossesOnlyWhileTheyAreShown) {
  state([](CombatState& s) {
    s.boss_only = true;
    s.show_possible_boss = false;
  });
  code(kMonster, kPlainCode);
  const std::uint64_t skipped_before = HP_STAT_COUNTERS.skip_nonboss.load();
  update_target_hp(store, kMonster, 50'000'000);
  apply_authoritative_hp(store, kMonster, 100, 200); // dropped, but not counted
  EXPECT_FALSE(list_target_hp(store).contains(kMonster));
  EXPECT_EQ(HP_STAT_COUNTERS.skip_nonboss.load() - skipped_before, 1u);
  state([](const CombatState& s) { EXPECT_TRUE(s.possible_boss_codes.empty()); });
  code(901, kBossCode);
  update_target_hp(store, 901, 100);
  EXPECT_EQ(target(901), (HpRecord{100, 100}));

  // Shown, the record that detects a possible boss passes the gate at once.
  state([](CombatState& s) { s.show_possible_boss = true; });
  update_target_hp(store, kMonster, 50'000'000);
  EXPECT_EQ(target(kMonster), (HpRecord{50'000'000, 50'000'000}));
  EXPECT_TRUE(is_boss_target(store, kMonster));
  EXPECT_TRUE(is_boss_code_or_target(store, 5, kPlainCode));
  state([](CombatState& s) { s.show_possible_boss = false; });
  EXPECT_FALSE(is_boss_target(store, kMonster));
  EXPECT_TRUE(is_boss_target(store, 901));
}

TEST_F(HitPointsTest, NamedEntitiesWithoutAMobCodeArePlayers) {
  name(kRival, "Rival");
  name(kMonster, "Named monster");
  code(kMonster, kPlainCode);
  const std::uint64_t routed_before = HP_STAT_COUNTERS.skip_player.load();
  update_target_hp(store, kRival, 30'000);
  update_target_hp(store, kRival, 20'000);
  apply_authoritative_hp(store, kRival, 40'000, 1); // routed, but not counted
  update_target_hp(store, kMonster, 8'000);
  EXPECT_EQ(HP_STAT_COUNTERS.skip_player.load() - routed_before, 2u);
  EXPECT_EQ(player(kRival), (HpRecord{40'000, 40'000})); // the highest seen
  EXPECT_FALSE(list_target_hp(store).contains(kRival));
  EXPECT_EQ(target(kMonster), (HpRecord{8'000, 8'000}));
}

TEST_F(HitPointsTest, ADeadPlayerRevivesOnlyOneAndAHalfSecondsAfterDeath) {
  name(kRival, "Rival");
  update_target_hp(store, kRival, 30'000);
  update_target_hp(store, kRival, 0);
  EXPECT_TRUE(has_line(lines(), "[PVP] 死亡下榜 id=50（血包归零，立即从列表移除）"));
  struct Step {
    std::uint64_t after_ms;
    std::optional<std::string> line;
    HpRecord hp;
  };
  const Step steps[] = {
      {400, "[PVP] 死亡收尾包已忽略 id=50 hp=30000 +400ms（<1500ms）", {0, 30'000}},
      {1'200, std::nullopt, {0, 30'000}},
      {1'500, "[PVP] 复活解锁 id=50 hp=30000 死亡后 1500ms", {30'000, 30'000}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.after_ms);
    fake.clock.set_wall_ms(kNowMs + step.after_ms);
    update_target_hp(store, kRival, 30'000);
    const auto logged = lines();
    if (step.line)
      EXPECT_TRUE(has_line(logged, *step.line));
    else
      EXPECT_EQ(logged, std::vector<std::string>{});
    EXPECT_EQ(player(kRival), step.hp);
  }
  state([](const CombatState& s) { EXPECT_FALSE(s.dead_player_ms.contains(kRival)); });
}

TEST_F(HitPointsTest, ADeathFinishesTheOpponentsFightOnce) {
  name(kRival, "Rival");
  fought(kRival, 700);
  state([](CombatState& s) {
    s.pvp_damage.entry(kMain)[kRival] = 300; // the rival's damage on the main actor
    s.class_by_actor.insert(kRival, "ranger");
    s.last_attacker.insert(kRival, kMain);
  });
  update_target_hp(store, kRival, 0);
  EXPECT_TRUE(has_line(lines(),
                       "[PVP-REC] 击杀成档 id=50 name=Some(\"Rival\") job=Some(\"ranger\") "
                       "我的伤害=700 技能数=1 时长=2.5s killer_is_me=true"));
  // A second zero creates no second fight and keeps the first death time.
  fake.clock.set_wall_ms(kNowMs + 100);
  fought(kRival, 700);
  update_target_hp(store, kRival, 0);
  state([](const CombatState& s) {
    ASSERT_EQ(s.finished_pvp_fights.size(), 1u);
    const PvpFight& fight = s.finished_pvp_fights.front();
    EXPECT_EQ(fight.name, "Rival");
    EXPECT_EQ(fight.job, "ranger");
    EXPECT_EQ(fight.created_at_ms, kNowMs);
    EXPECT_EQ(fight.opponent_id, kRival);
    EXPECT_TRUE(fight.killer_is_me);
    EXPECT_EQ(*s.dead_player_ms.find(kRival), kNowMs);
    EXPECT_FALSE(s.pvp_damage.find(kMain)->contains(kRival)); // no longer anyone's attacker
  });
}

TEST_F(HitPointsTest, TheKillerIsTheMainActorOnlyWhenTheLastAttackerIsKnownToBeHim) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> last_attacker;
    bool killer_is_me;
  };
  const Case cases[] = {
      {"the main actor hit last", kMain, true},
      {"someone else hit last", 8, false},
      {"no last attacker", std::nullopt, false},
  };
  std::uint32_t victim = kRival;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    name(++victim, "Rival");
    fought(victim, 1);
    if (c.last_attacker)
      state([&](CombatState& s) { s.last_attacker.insert(victim, *c.last_attacker); });
    update_target_hp(store, victim, 0);
    state([&](const CombatState& s) {
      ASSERT_FALSE(s.finished_pvp_fights.empty());
      EXPECT_EQ(s.finished_pvp_fights.back().opponent_id, victim);
      EXPECT_EQ(s.finished_pvp_fights.back().killer_is_me, c.killer_is_me);
    });
  }
}

TEST_F(HitPointsTest, NoFightForTheMainActorsDeathAPartyMatesOrWithoutMyDamage) {
  name(kMain, "Me");
  fought(kMain, 700);
  update_target_hp(store, kMain, 0);
  state([](const CombatState& s) { EXPECT_TRUE(s.dead_player_ms.contains(kMain)); });

  RosterMember me, mate;
  me.name = "Me";
  mate.name = "Mate";
  merge_party_roster(store, {me, mate}, true, 1, "P");
  name(60, "Mate");
  fought(60, 700);
  update_target_hp(store, 60, 0);

  name(61, "Stranger");
  fought(61, 0); // only the opponent did damage
  update_target_hp(store, 61, 0);
  EXPECT_EQ(finished_fights(), 0u);
  state([](const CombatState& s) { EXPECT_FALSE(s.pvp_opponents.contains(61)); });
}

} // namespace
} // namespace qnvx::meter
