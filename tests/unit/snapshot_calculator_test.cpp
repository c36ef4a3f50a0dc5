#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/capture_store.h"
#include "capture/character_names.h"
#include "fake_platform.h"
#include "log_tail.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/fight_reset.h"
#include "meter/snapshot_calculator.h"
#include "meter_world.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kMain = 100;
constexpr std::uint32_t kBee = 200;
constexpr std::uint32_t kCat = 300;
constexpr std::uint32_t kMob = 5000; // mob code kMobCode, named in the NPC table
constexpr std::uint32_t kBoss = 5001;
constexpr std::uint32_t kStranger = 5002; // no mob code
constexpr std::uint32_t kMobCode = 2000100;
constexpr std::uint32_t kBossCode = 2000200;
constexpr std::uint32_t kSkill = 11020000;
constexpr double kStartS = 1'700'000'000.0;

ReferenceTables tables() {
  ReferenceTables t;
  t.boss_whitelist = {kBossCode};
  t.npc_names = {{kMobCode, "Mob"}, {kBossCode, "Boss"}};
  return t;
}

RosterEntry roster_entry(const std::string& name, std::uint64_t combat_power = 0) {
  RosterEntry entry;
  entry.name = name;
  entry.combat_power = combat_power;
  return entry;
}

// A store whose fight has started, filled straight through its state.
struct Calculator {
  testing::FakePlatform fake;
  MeterStore store{CombatState{}, tables()};

  Calculator() {
    fake.clock.set_wall_ms(1'700'000'100'000);
    store.with_state([](CombatState& s) { s.combat_start = kStartS; });
  }
  template <class Work> decltype(auto) state(Work&& work) {
    return store.with_state(std::forward<Work>(work));
  }
  // Figures of one actor's skill on one target; the hit times are seconds after kStartS.
  void add(std::uint32_t target, std::uint32_t actor, std::uint64_t damage,
           std::optional<double> first, std::optional<double> last, std::uint32_t key = kSkill,
           const SpecialCounts& specials = {}) {
    state([&](CombatState& s) {
      add_hit(s.target_skill_stats[target][actor][key], damage, specials);
      if (first) s.target_hits[target].by_actor[actor].first_s = kStartS + *first;
      if (last) s.target_hits[target].by_actor[actor].last_s = kStartS + *last;
    });
  }
  void name(std::uint32_t id, const std::string& nickname) {
    state([&](CombatState& s) { s.named_players.insert(id, nickname); });
  }
  MeterSnapshot snapshot() {
    std::optional<MeterSnapshot> out = compute_meter_snapshot(store);
    EXPECT_TRUE(out.has_value());
    return out.value_or(MeterSnapshot{});
  }
};

std::vector<std::uint32_t> row_ids(const MeterSnapshot& snapshot) {
  std::vector<std::uint32_t> ids;
  for (const PlayerOverviewStat& row : snapshot.last_target_all_players_overview_stats)
    ids.push_back(row.actor_id);
  return ids;
}

TEST(SnapshotCalculator, ThereIsNoSnapshotBeforeTheFirstCountedHit) {
  testing::FakePlatform fake;
  MeterStore store{CombatState{}, tables()};
  store.with_state([](CombatState& s) {
    s.main_actor_id = kMain;
    s.named_players.insert(kMain, "Me");
    s.party_roster.emplace("Me", roster_entry("Me", 9000));
    s.target_hp.insert(kMob, {500, 1000});
  });
  EXPECT_FALSE(compute_meter_snapshot(store));

  capture::DamageRecord hit;
  hit.actor_id = kMain;
  hit.target_id = kMob;
  hit.damage = 120;
  hit.skill_code = hit.ori_skill_code = kSkill;
  ingest_damage(store, hit);
  const std::optional<MeterSnapshot> snapshot = compute_meter_snapshot(store);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->total_damage, 120u);
  ASSERT_EQ(row_ids(*snapshot), std::vector<std::uint32_t>{kMain});
  EXPECT_EQ(snapshot->last_target_all_players_overview_stats[0].combat_power, 9000u);
}

TEST(SnapshotCalculator, SummonsAreCountedForTheEndOfTheirOwnerChain) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links; // summon, owner
    std::uint32_t row;
    bool row_is_summon;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ten_links;
  for (std::uint32_t id = 1; id <= 10; ++id)
    ten_links.emplace_back(id, id + 1);
  const Case cases[] = {
      {"no owner", {}, 1, false},
      {"two links", {{1, 2}, {2, 3}}, 3, false},
      {"ten links stop after eight", ten_links, 9, true},
      {"its own owner", {{1, 1}}, 1, true},
      {"a loop", {{1, 2}, {2, 1}}, 1, true}, // eight links lead back to the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calculator calc;
    calc.state([&](CombatState& s) {
      for (const auto& [summon, owner] : c.links)
        s.summon_owner.insert(summon, owner);
      s.last_target = kMob;
    });
    calc.add(kMob, 1, 40, 0.0, 2.0);
    const MeterSnapshot snapshot = calc.snapshot();
    ASSERT_EQ(row_ids(snapshot), std::vector<std::uint32_t>{c.row});
    EXPECT_EQ(snapshot.by_target_player_skill_stats.at(kMob).at(c.row).at(kSkill).total_damage,
              40u);
    ASSERT_EQ(snapshot.combat_infos.actor_infos.size(), 1u);
    EXPECT_EQ(snapshot.combat_infos.actor_infos.at(c.row).is_summon, c.row_is_summon);
    EXPECT_EQ(snapshot.combat_infos.target_infos.at(kMob).target_start_time,
              (std::map<std::uint32_t, double>{{c.row, kStartS}}));
  }
}

TEST(SnapshotCalculator, AChainsFiguresTimesAndSpecialisationsAreMergedIntoTheOwner) {
  Calculator calc;
  calc.state([](CombatState& s) {
    s.summon_owner.insert(1, 2);
    s.summon_owner.insert(2, kMain);
    s.skill_specs_by_actor.insert(1, {{15000000, {1}}});
    s.skill_specs_by_actor.insert(kMain, {{kSkill, {2, 3}}});
    // A summon that has not hit in this fight; its specialisations are from an earlier one.
    s.summon_owner.insert(3, kMain);
    s.skill_specs_by_actor.insert(3, {{16000000, {4}}});
    s.last_target = kMob;
  });
  calc.add(kMob, 1, 10, 3.0, 4.0, kSkill, {{"CRITICAL", 1}});
  calc.add(kMob, 1, 20, 3.0, 4.0, kSkill, {{"CRITICAL", 1}});
  calc.add(kMob, 2, 5, 1.0, 9.0, kSkill, {{"BACK", 1}});
  calc.add(kMob, kMain, 7, 2.0, 6.0, kSkill + 10000, {});
  const MeterSnapshot snapshot = calc.snapshot();

  const auto& skills = snapshot.by_target_player_skill_stats.at(kMob);
  ASSERT_EQ(skills.size(), 1u);
  EXPECT_EQ(skills.at(kMain).at(kSkill),
            (SkillStats{3, 35, 5, 20, {{"BACK", 1}, {"CRITICAL", 2}}}));
  EXPECT_EQ(skills.at(kMain).at(kSkill + 10000).total_damage, 7u);
  const TargetInfo& target = snapshot.combat_infos.target_infos.at(kMob);
  EXPECT_EQ(target.target_start_time.at(kMain), kStartS + 1.0);
  EXPECT_EQ(target.target_last_time.at(kMain), kStartS + 9.0);
  const PlayerOverviewStat& row = snapshot.last_target_all_players_overview_stats.at(0);
  EXPECT_EQ(row.counts, 4u);
  EXPECT_EQ(row.total_damage, 42u);
  EXPECT_EQ(row.min_damage, 5u);
  EXPECT_EQ(row.max_damage, 20u);
  EXPECT_EQ(row.dps, 42.0 / 8.0);
  EXPECT_EQ(snapshot.combat_infos.actor_infos.at(kMain).actor_skill_spec,
            (std::map<std::uint32_t, std::vector<std::uint32_t>>{
                {15000000, {1}}, {kSkill, {2, 3}}, {16000000, {4}}}));
}

std::uint64_t skill_damage(const MeterSnapshot& snapshot, std::uint32_t target,
                           std::uint32_t actor) {
  return snapshot.by_target_player_skill_stats.at(target).at(actor).at(kSkill).total_damage;
}

// The hits go through the intake, which numbers every change of a target's figures.
TEST(SnapshotCalculator, FiguresKeptFromAnEarlierRunFollowLaterHitsFoldsAndResets) {
  Calculator calc;
  testing::hit(calc.store, kMob, kMain, 100);
  testing::hit(calc.store, kBoss, kBee, 7);
  const MeterSnapshot first = calc.snapshot();
  testing::hit(calc.store, kMob, kMain, 20);
  const MeterSnapshot second = calc.snapshot();
  EXPECT_EQ(skill_damage(second, kMob, kMain), 120u) << "the target hit since";
  EXPECT_EQ(skill_damage(second, kBoss, kBee), 7u) << "the target not hit since";
  EXPECT_EQ(skill_damage(first, kMob, kMain), 100u) << "an earlier snapshot keeps its own";

  // A summon link learnt without a hit: the run folds its own copy, not the kept one.
  calc.state([](CombatState& s) { s.summon_owner.insert(kBee, kMain); });
  for (int run = 0; run < 2; ++run) {
    const MeterSnapshot folded = calc.snapshot();
    ASSERT_EQ(folded.by_target_player_skill_stats.at(kBoss).size(), 1u);
    EXPECT_EQ(skill_damage(folded, kBoss, kMain), 7u);
  }
  EXPECT_EQ(skill_damage(second, kBoss, kBee), 7u);

  // After a reset the same targets are hit again, the last one as often as before it.
  reset_combat_state(calc.store);
  testing::hit(calc.store, kBoss, kCat, 1);
  testing::hit(calc.store, kBoss, kCat, 1);
  testing::hit(calc.store, kMob, kMain, 5);
  const MeterSnapshot after_reset = calc.snapshot();
  EXPECT_EQ(skill_damage(after_reset, kMob, kMain), 5u);
  EXPECT_EQ(after_reset.by_target_player_skill_stats.at(kBoss).size(), 1u);
  EXPECT_EQ(after_reset.total_damage, 7u);
}

// What a run keeps of the targets not hit since (their figures, sums, hit times and rows, with
// their texts) must give the snapshot that a store computing everything afresh gives,
// whatever changed in between.
TEST(SnapshotCalculator, ARunOnKeptTargetsGivesTheSnapshotOfAFreshStore) {
  constexpr std::uint32_t kMeAgain = 400; // the main actor's nickname under another id
  constexpr std::uint64_t kStartMs = 1'700'000'000'000;
  struct Case {
    const char* name;
    void (*change)(Calculator&);
  };
  const Case cases[] = {
      {"a later hit on a kept target",
       [](Calculator& calc) { testing::hit(calc.store, kMob, kMain, 5); }},
      {"a hit on a target of its own",
       [](Calculator& calc) { testing::hit(calc.store, kStranger, kCat, 9); }},
      {"a summon link learnt without a hit",
       [](Calculator& calc) {
         calc.state([](CombatState& s) { s.summon_owner.insert(kBee, kMain); });
       }},
      {"a nickname that merges two ids one after the other",
       [](Calculator& calc) { calc.name(kMeAgain, "Me"); }},
      {"a nickname that merges, then the merged id hits again",
       [](Calculator& calc) {
         calc.name(kMeAgain, "Me");
         (void)calc.snapshot();
         testing::hit(calc.store, kMob, kMeAgain, 3);
       }},
      {"a reset, then the same targets hit again",
       [](Calculator& calc) {
         reset_combat_state(calc.store);
         testing::hit(calc.store, kBoss, kMain, 11);
         testing::hit(calc.store, kMob, kBee, 2);
       }},
      {"targets and names evicted from the capped tables",
       [](Calculator& calc) {
         calc.state([](CombatState& s) {
           for (std::uint32_t id = 0; id < kEntityTableLimit; ++id) {
             s.target_hp.insert(900'000 + id, {1, 2});
             s.target_mob_code.insert(900'000 + id, kBossCode);
           }
           for (std::uint32_t id = 0; id < kPlayerTableLimit; ++id)
             s.named_players.insert(800'000 + id, "Other");
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calculator calc;
    calc.state([](CombatState& s) {
      s.main_actor_id = kMain;
      s.target_hp.insert(kMob, {500, 1000});
      s.target_mob_code.insert(kMob, kMobCode);
    });
    calc.name(kMain, "Me");
    calc.name(kBee, "Bee");
    std::uint64_t now_ms = kStartMs;
    for (const auto& [target, actor] :
         {std::pair(kMob, kMain), std::pair(kBoss, kBee), std::pair(kMob, kBee),
          std::pair(kBoss, kCat), std::pair(kMob, kMain), std::pair(kMob, kMeAgain)}) {
      calc.fake.clock.set_wall_ms(now_ms += 1'500);
      testing::hit(calc.store, target, actor, 10 + now_ms % 7);
    }
    const MeterSnapshot before = calc.snapshot();
    (void)snapshot_event_text(before); // the kept targets' texts written once
    c.change(calc);
    const MeterSnapshot kept = calc.snapshot();
    EXPECT_NE(kept, before) << "the change shows";

    MeterStore fresh{calc.state([](const CombatState& s) { return s; }), tables()};
    const std::optional<MeterSnapshot> afresh = compute_meter_snapshot(fresh);
    ASSERT_TRUE(afresh);
    EXPECT_EQ(kept, *afresh);
    EXPECT_EQ(snapshot_event_text(kept), snapshot_event_text(*afresh));
  }
}

TEST(SnapshotCalculator, RowsHaveTheirDamagePerSecondShareAndContribution) {
  Calculator calc;
  calc.state([](CombatState& s) {
    s.target_hp.insert(kMob, {400, 1000});
    s.target_mob_code.insert(kMob, kMobCode);
  });
  calc.add(kMob, 1, 300, 0.0, 10.0);
  calc.add(kMob, 2, 200, std::nullopt, 5.0); // no first hit: one second
  calc.add(kMob, 3, 100, 10.0, 10.0);        // once, at the target's last hit: one second
  calc.add(kStranger, 4, 0, 0.0, 3.0);       // no damage, no hit points
  calc.add(kStranger, 5, 0, 1.0, 3.0);
  calc.add(kBoss, 6, 50, 0.0, 0.5); // hit points unknown
  const MeterSnapshot snapshot = calc.snapshot();

  struct Case {
    std::uint32_t target, actor;
    double dps, share, contribution;
  };
  const Case cases[] = {
      {kMob, 1, 30.0, 0.5, 0.3},          {kMob, 2, 200.0, 200.0 / 600, 0.2},
      {kMob, 3, 100.0, 100.0 / 600, 0.1}, {kStranger, 4, 0.0, 0.0, 0.0},
      {kStranger, 5, 0.0, 0.0, 0.0},      {kBoss, 6, 50.0, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actor);
    const PlayerOverviewStat& row = snapshot.by_target_player_stats.at(c.target).at(c.actor);
    EXPECT_DOUBLE_EQ(row.dps, c.dps);
    EXPECT_DOUBLE_EQ(row.damage_share, c.share);
    EXPECT_DOUBLE_EQ(row.damage_contribution, c.contribution);
  }
}

TEST(SnapshotCalculator, TotalDamageCountsEveryTargetNotOnlyTheShownOne) {
  Calculator calc;
  calc.state([](CombatState& s) { s.last_target = kMob; });
  calc.add(kMob, 1, 100, 0.0, 1.0);
  calc.add(kBoss, 1, 50, 0.0, 1.0);
  const MeterSnapshot snapshot = calc.snapshot();
  EXPECT_EQ(snapshot.total_damage, 150u);
  EXPECT_EQ(snapshot.last_target_all_players_overview_stats.at(0).total_damage, 100u);
  EXPECT_EQ(snapshot.by_target_player_stats.size(), 2u);
}

TEST(SnapshotCalculator, TheShownTargetFollowsTheMainActor) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> main, by_main, last;
    std::optional<std::uint32_t> shown;
  };
  constexpr std::uint32_t kUntouched = 5009; // no counted damage
  const Case cases[] = {
      {"the main actor's last target", kMain, kMob, kStranger, kMob},
      {"a last target without rows shows nothing", kMain, kUntouched, kStranger, std::nullopt},
      {"the target the main actor hit last", kMain, std::nullopt, kStranger, kBoss},
      {"a main actor without rows", 999, std::nullopt, kStranger, kStranger},
      {"anyone's last target", std::nullopt, std::nullopt, kStranger, kStranger},
      {"no target at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calculator calc;
    calc.state([&](CombatState& s) {
      s.main_actor_id = c.main;
      s.last_target_by_main = c.by_main;
      s.last_target = c.last;
    });
    calc.add(kMob, kMain, 10, 0.0, 5.0);
    calc.add(kBoss, kMain, 10, 0.0, 8.0);
    calc.add(kStranger, kBee, 10, 0.0, 9.0);
    const MeterSnapshot snapshot = calc.snapshot();
    EXPECT_EQ(snapshot.last_target_info ? std::optional(snapshot.last_target_info->id)
                                        : std::nullopt,
              c.shown);
    EXPECT_EQ(snapshot.last_target_all_players_overview_stats.empty(), !c.shown);
    EXPECT_EQ(snapshot.combat_infos.last_target_by_main_actor, c.by_main);
    EXPECT_EQ(snapshot.combat_infos.last_target, c.last);
  }
}

TEST(SnapshotCalculator, ShownRowsAreSortedFilteredAndCappedToFiveUpToTwenty) {
  struct Case {
    std::size_t max_player_count;
    std::size_t rows;
  };
  for (const Case c : {Case{3, 5}, Case{10, 10}, Case{50, 20}}) {
    SCOPED_TRACE(c.max_player_count);
    Calculator calc;
    calc.state([&](CombatState& s) {
      s.max_player_count = c.max_player_count;
      s.last_target = kMob;
    });
    for (std::uint32_t actor = 1; actor <= 25; ++actor)
      calc.add(kMob, actor, 1000 + (actor * 7) % 25, 0.0, 1.0); // distinct totals
    const MeterSnapshot snapshot = calc.snapshot();
    const auto& rows = snapshot.last_target_all_players_overview_stats;
    ASSERT_EQ(rows.size(), c.rows);
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_GT(rows[i - 1].total_damage, rows[i].total_damage);
    EXPECT_EQ(snapshot.by_target_player_stats.at(kMob).size(), 25u);
  }
}

TEST(SnapshotCalculator, HideUnknownAndPartyOnlyKeepTheMainActorsRow) {
  struct Case {
    const char* name;
    bool hide_unknown, party_only;
    std::vector<std::string> roster;
    std::vector<std::uint32_t> rows;
  };
  constexpr std::uint32_t kNobody = 400;
  const Case cases[] = {
      {"no filter", false, false, {}, {kBee, kCat, kNobody, kMain}},
      {"hide unknown", true, false, {}, {kBee, kCat, kMain}},
      {"party only", false, true, {"Bee", "Me"}, {kBee, kMain}},
      {"party only with a roster of one", false, true, {"Bee"}, {kBee, kCat, kNobody, kMain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calculator calc;
    calc.state([&](CombatState& s) {
      s.main_actor_id = kMain; // unnamed here
      s.hide_unknown = c.hide_unknown;
      s.party_only = c.party_only;
      for (const std::string& name : c.roster)
        s.party_roster.emplace(capture::normalize_name_key(name), roster_entry(name));
    });
    calc.name(kBee, "Bee");
    calc.name(kCat, "Cat");
    calc.add(kMob, kBee, 40, 0.0, 1.0);
    calc.add(kMob, kCat, 30, 0.0, 1.0);
    calc.add(kMob, kNobody, 20, 0.0, 1.0);
    calc.add(kMob, kMain, 10, 0.0, 1.0);
    EXPECT_EQ(row_ids(calc.snapshot()), c.rows);
  }
}

TEST(SnapshotCalculator, CombatPowerComesFromTheRosterElseTheMainActor) {
  base::DEBUG_MODE = true;
  Calculator calc;
  testing::LogTail log(calc.fake);
  constexpr std::uint32_t kDog = 400;
  calc.state([](CombatState& s) {
    s.main_actor_id = kMain;
    s.main_combat_power = 5000;
    s.last_target = kMob;
    for (const auto& [name, power] : {std::pair("Me", 0), {"Bee", 7000}, {"Cat", 0}})
      s.party_roster.emplace(capture::normalize_name_key(name), roster_entry(name, power));
  });
  calc.name(kMain, "Me");
  calc.name(kBee, "Bee");
  calc.name(kCat, "Cat");
  calc.name(kDog, "Dog");
  for (const std::uint32_t actor : {kMain, kBee, kCat, kDog})
    calc.add(kMob, actor, 10, 0.0, 1.0);
  const MeterSnapshot snapshot = calc.snapshot();
  const auto& rows = snapshot.by_target_player_stats.at(kMob);
  EXPECT_EQ(rows.at(kMain).combat_power, 5000u); // a roster hit without power falls back
  EXPECT_EQ(rows.at(kBee).combat_power, 7000u);
  EXPECT_EQ(rows.at(kCat).combat_power, 0u);
  EXPECT_EQ(rows.at(kDog).combat_power, 0u);
  const std::string lines = log.read();
  for (const char* line : {"[METER-CP-JOIN] name=\"Me\" hit=true cpower=5k raw=5000 roster=3\n",
                           "[METER-CP-JOIN] name=\"Bee\" hit=true cpower=7k raw=7000 roster=3\n",
                           "[METER-CP-JOIN] name=\"Dog\" hit=false cpower=0k raw=0 roster=3\n"})
    EXPECT_NE(lines.find(line), std::string::npos) << line << lines;

  calc.snapshot(); // nothing changed: no line
  EXPECT_EQ(log.read().find("[METER-CP-JOIN]"), std::string::npos);
  calc.state([](CombatState& s) { s.party_roster.at("Bee").combat_power = 8000; });
  calc.snapshot();
  const std::string changed = log.read();
  EXPECT_NE(changed.find("name=\"Bee\" hit=true cpower=8k raw=8000 roster=3\n"), std::string::npos)
      << changed;
  EXPECT_EQ(changed.find("name=\"Me\""), std::string::npos) << changed;
  base::DEBUG_MODE = false;
}

TEST(SnapshotCalculator, TargetAndActorRecordsAndTheHeader) {
  Calculator calc;
  calc.state([](CombatState& s) {
    s.target_mob_code.insert(kMob, kMobCode);
    s.target_mob_code.insert(kBoss, kBossCode);
    s.target_hp.insert(kBoss, {7, 9});
    s.main_actor_id = kMain;
    s.main_actor_name = "Me";
    s.main_job = 6;
    s.main_server_id = 1001;
    s.main_combat_power = 4200;
  });
  calc.name(kMain, "Me");
  calc.add(kMob, kMain, 1, 0.0, 1.0);
  calc.add(kBoss, kMain, 1, 0.0, 2.0);
  calc.add(kStranger, kBee, 1, 0.0, 3.0);
  const MeterSnapshot snapshot = calc.snapshot();

  const auto& targets = snapshot.combat_infos.target_infos;
  EXPECT_EQ(targets.at(kMob).target_name, "Mob");
  EXPECT_FALSE(targets.at(kMob).is_boss);
  EXPECT_FALSE(targets.at(kMob).max_hp);
  EXPECT_EQ(targets.at(kBoss).target_mob_code, kBossCode);
  EXPECT_TRUE(targets.at(kBoss).is_boss);
  EXPECT_EQ(targets.at(kBoss).current_hp, 7u);
  EXPECT_EQ(targets.at(kBoss).max_hp, 9u);
  EXPECT_FALSE(targets.at(kStranger).target_mob_code || targets.at(kStranger).target_name);
  EXPECT_EQ(snapshot.combat_infos.actor_infos.at(kMain).actor_name, "Me");
  EXPECT_FALSE(snapshot.combat_infos.actor_infos.at(kBee).actor_name);
  EXPECT_EQ(snapshot.last_target_info->id, kBoss);

  const CombatInfos& header = snapshot.combat_infos;
  EXPECT_EQ(header.main_actor_id, kMain);
  EXPECT_EQ(header.main_actor_name, "Me");
  EXPECT_EQ(header.main_actor_job, 6);
  EXPECT_EQ(header.main_actor_server_id, 1001u);
  EXPECT_EQ(header.main_combat_power, 4200u);
  EXPECT_EQ(header.time_now, 1'700'000'100.0);
}

// The calculator hands the coverage the store's carriers: the targets and actors of the
// snapshot, the main actor and his last target even without a hit of their own, nobody else.
TEST(SnapshotCalculator, BuffCoverageIsReportedForTheCarriersOfTheFightOnly) {
  static constexpr std::uint32_t kLastTarget = 7777;
  static constexpr std::uint64_t kStartMs = 1'700'000'000'000; // kStartS; now is 100 s later
  Calculator calc;
  calc.state([](CombatState& s) {
    s.main_actor_id = kMain;
    s.last_target_by_main = kLastTarget;
  });
  calc.add(kMob, kBee, 10, 20.0, 30.0);
  EXPECT_TRUE(calc.snapshot().use_buffs_by_target.empty());

  calc.state([](CombatState& s) {
    s.permanent_buffs[{kMain, kBee, 1}] = kStartMs + 50'000;
    s.buff_intervals[{kLastTarget, kMain, 2}] = {{kStartMs + 90'000, kStartMs + 110'000}};
    s.buff_intervals[{kMob, kBee, 3}] = {{kStartMs + 20'000, kStartMs + 60'000}};
    s.buff_intervals[{kStranger, kBee, 4}] = {{kStartMs, kStartMs + 100'000}};
  });
  const auto coverage = calc.snapshot().use_buffs_by_target;
  struct Case {
    std::uint32_t carrier, code;
    double coverage;
    bool active;
  };
  // The main actor and his last target have no first hit on them: the fight's start opens
  // their window; the mob's opens at its first hit.
  const Case cases[] = {{kMain, 1, 0.5, true}, {kLastTarget, 2, 0.1, true}, {kMob, 3, 0.5, false}};
  EXPECT_EQ(coverage.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carrier);
    ASSERT_TRUE(coverage.contains(c.carrier));
    ASSERT_EQ(coverage.at(c.carrier).size(), 1u);
    const BuffSummary& summary = coverage.at(c.carrier).front();
    EXPECT_EQ(summary.skill_code, c.code);
    EXPECT_DOUBLE_EQ(summary.coverage, c.coverage);
    EXPECT_EQ(summary.active, c.active);
  }
  EXPECT_FALSE(coverage.contains(kStranger));
}

TEST(SameNameMerging, OnlyTheExactValueOneSwitchesItOff) {
  const std::pair<std::optional<std::string>, std::size_t> cases[] = {
      {std::nullopt, 1}, {"1", 2}, {"yes", 1}, {" 1", 1}, {"", 1}};
  for (const auto& [value, rows] : cases) {
    SCOPED_TRACE(value.value_or("unset"));
    Calculator calc;
    if (value) calc.fake.env.set("QNVX_METER_NO_MERGE", *value);
    calc.name(kBee, "Bee");
    calc.name(kCat, "Bee");
    calc.add(kMob, kBee, 40, 0.0, 40.0);
    calc.add(kMob, kCat, 60, 50.0, 100.0);
    const MeterSnapshot snapshot = calc.snapshot();
    EXPECT_EQ(snapshot.by_target_player_stats.at(kMob).size(), rows);
    if (rows == 1) {
      const PlayerOverviewStat& row = snapshot.by_target_player_stats.at(kMob).at(kCat);
      EXPECT_EQ(row.total_damage, 100u);
      EXPECT_DOUBLE_EQ(row.dps, 1.0) << "over the span of both ids";
      EXPECT_EQ(snapshot.combat_infos.actor_infos.size(), 1u);
    }
  }
}

// A fresh store carries fresh row-name streaks; the debug log lies beside the fake executable.
struct ReidentifyScene : Calculator {
  testing::LogTail log{testing::LogTail::beside_executable(fake)};

  ReidentifyScene() {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    base::DEBUG_MODE = true;
    state([](CombatState& s) {
      s.main_actor_id = kMain;
      s.main_actor_name = "Me";
      s.last_target = kMob;
    });
    add(kMob, kBee, 50, 0.0, 1.0);
    add(kMob, kCat, 40, 0.0, 1.0);
  }
  ~ReidentifyScene() { base::DEBUG_MODE = false; }
  std::uint32_t main_after_run() {
    (void)snapshot();
    return state([](const CombatState& s) { return s.main_actor_id.value_or(0); });
  }
  void show_target(bool shown) {
    state([&](CombatState& s) { s.last_target = shown ? std::optional(kMob) : std::nullopt; });
  }
};

TEST(RowNameReidentification, TheRowWithTheMainNicknameIsAdoptedOnTheSecondRunInARow) {
  ReidentifyScene scene;
  const capture::PublishedCaptureStore published(capture::new_capture_store());
  scene.name(kBee, "me"); // another letter case is another name
  scene.name(kCat, "Me");
  scene.add(kMob, 400, 30, 0.0, 1.0);
  scene.name(400, "Me");
  EXPECT_EQ(scene.main_after_run(), kMain);
  EXPECT_EQ(scene.main_after_run(), kCat) << "the highest row with the exact nickname";
  const std::string log = scene.log.read();
  EXPECT_NE(log.find("[METER] row-name re-identification: main Some(100)(Me) -> 300 (snapshot, "
                     "silent, streak=2)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("direction store synced to 300 (gen=Some(0))"), std::string::npos);
  EXPECT_EQ(capture::capture_main_actor(), (capture::MainActor{kCat, "Me", false}));

  // The main actor's row is there: both streaks start again.
  EXPECT_EQ(scene.main_after_run(), kCat);
  scene.state([](CombatState& s) { s.main_actor_id = kMain; });
  EXPECT_EQ(scene.main_after_run(), kMain);
  EXPECT_EQ(scene.main_after_run(), kCat);
}

TEST(RowNameReidentification, OnlyRunsWithAShownTargetCountAndAnyRowOfTheMainActorResets) {
  {
    ReidentifyScene scene;
    scene.name(kCat, "Me");
    scene.show_target(false);
    EXPECT_EQ(scene.main_after_run(), kMain);
    EXPECT_EQ(scene.main_after_run(), kMain) << "no shown target: no count";
    scene.show_target(true);
    EXPECT_EQ(scene.main_after_run(), kMain);
    scene.show_target(false);
    EXPECT_EQ(scene.main_after_run(), kMain) << "and no reset";
    scene.show_target(true);
    scene.add(kMob, kMain, 10, 0.0, 1.0);
    EXPECT_EQ(scene.main_after_run(), kMain) << "the main actor's row resets the streak";
    scene.state([](CombatState& s) { s.target_skill_stats[kMob].erase(kMain); });
    EXPECT_EQ(scene.main_after_run(), kMain);
    EXPECT_EQ(scene.main_after_run(), kCat);
    EXPECT_EQ(scene.log.read().find("direction store synced"), std::string::npos)
        << "no capture store, no sync";
  }
}

TEST(RowNameReidentification, TwoRunsWithoutTheNicknameAskTheSelfRecoveryOnce) {
  {
    ReidentifyScene scene;
    scene.state([](CombatState& s) {
      for (const char* name : {"Me", "Bee"})
        s.party_roster.emplace(capture::normalize_name_key(name), roster_entry(name));
    });
    std::vector<std::size_t> asked;
    for (int run = 0; run < 4; ++run) {
      EXPECT_EQ(scene.main_after_run(), kMain);
      asked.push_back(testing::count_occurrences(scene.log.read(), "self-recovery skip=no_class"));
    }
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 0, 1}));

    scene.state([](CombatState& s) { s.main_actor_id.reset(); });
    for (int run = 0; run < 2; ++run)
      (void)scene.snapshot();
    EXPECT_EQ(testing::count_occurrences(scene.log.read(), "self-recovery"), 0u)
        << "no main actor: nothing is asked";
  }
}

} // namespace
} // namespace qnvx::meter
