#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/region.h"
#include "fake_platform.h"
#include "fresh_region.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/identity_events.h"
#include "meter/pvp_hits.h"
#include "meter/skill_class.h"

namespace qnvx::meter {
namespace {

using capture::DamageRecord;
using testing::count_occurrences;

constexpr std::uint32_t kMain = 100;  // the user's character, "Me"
constexpr std::uint32_t kRival = 200; // another player, "Rival"
constexpr std::uint32_t kSummon = 300;
constexpr std::uint32_t kNewcomer = 400;  // a player nothing named yet
constexpr std::uint32_t kMob = 5000;      // mob code kMobCode
constexpr std::uint32_t kBoss = 5001;     // mob code kBossCode, on the whitelist
constexpr std::uint32_t kDummy = 5002;    // a training dummy
constexpr std::uint32_t kStranger = 5003; // no mob code, no name
constexpr std::uint32_t kMobCode = 2000100;
constexpr std::uint32_t kBossCode = 2000200;
constexpr std::uint32_t kPossibleBossCode = 2000300;
constexpr std::uint32_t kHealSkill = 17010000;
constexpr std::uint32_t kSkill = 11020000; // a gladiator's skill
constexpr std::uint64_t kStartMs = 1'700'000'000'000;
constexpr double kStartS = 1'700'000'000.0;

DamageRecord hit(std::uint32_t actor, std::uint32_t target, std::uint64_t damage,
                 std::uint32_t skill = kSkill) {
  DamageRecord r;
  r.actor_id = actor;
  r.target_id = target;
  r.damage = damage;
  r.skill_code = skill;
  r.ori_skill_code = skill + 340;
  return r;
}

ReferenceTables tables() {
  ReferenceTables t;
  t.boss_whitelist = {kBossCode};
  t.healing_skill_codes = {kHealSkill};
  return t;
}

// A store that knows the main actor, a rival player, the main actor's summon and three mobs.
struct Intake {
  testing::FakePlatform fake;
  MeterStore store{CombatState{}, tables()};

  Intake() {
    fake.clock.set_wall_ms(kStartMs);
    store.with_state([](CombatState& s) {
      s.main_actor_id = kMain;
      s.named_players.insert(kMain, "Me");
      s.named_players.insert(kRival, "Rival");
      s.summon_owner.insert(kSummon, kMain);
      s.target_mob_code.insert(kMob, kMobCode);
      s.target_mob_code.insert(kBoss, kBossCode);
      s.target_mob_code.insert(kDummy, 2400035);
    });
  }

  template <class Work> decltype(auto) state(Work&& work) {
    return store.with_state(std::forward<Work>(work));
  }
  const SkillStats* figures(std::uint32_t target, std::uint32_t actor, std::uint32_t key) {
    return state([&](const CombatState& s) -> const SkillStats* {
      auto by_target = s.target_skill_stats.find(target);
      if (by_target == s.target_skill_stats.end()) return nullptr;
      auto by_actor = by_target->second.find(actor);
      if (by_actor == by_target->second.end()) return nullptr;
      auto by_key = by_actor->second.find(key);
      return by_key == by_actor->second.end() ? nullptr : &by_key->second;
    });
  }
  bool counted(std::uint32_t target, std::uint32_t actor) {
    return state([&](const CombatState& s) {
      auto by_target = s.target_skill_stats.find(target);
      return by_target != s.target_skill_stats.end() && by_target->second.contains(actor);
    });
  }
  void at(double seconds) { // after the start
    fake.clock.set_wall_ms(kStartMs + static_cast<std::uint64_t>(std::llround(seconds * 1000)));
  }
};

using Counter = std::atomic<std::uint64_t> IntakeCounters::*;
constexpr Counter kDropCounters[] = {&IntakeCounters::healing_records,
                                     &IntakeCounters::no_actor_records,
                                     &IntakeCounters::minute_dropped,
                                     &IntakeCounters::boss_only_dropped,
                                     &IntakeCounters::boss_only_dropped_players,
                                     &IntakeCounters::muzhuang_dropped};

std::vector<std::uint64_t> drop_counts(const MeterStore& store) {
  std::vector<std::uint64_t> out;
  for (Counter counter : kDropCounters)
    out.push_back(store.intake_counters.*counter);
  return out;
}

// Boundaries: the eight-digit range of the code as sent (10,000,000 to 99,999,999) picks the
// normalised code; the folding table; 100,010 to 100,059 down to their multiple of ten.
TEST(DamageIntake, SkillKeysFoldVariantsAndLowTens) {
  struct Case {
    std::uint32_t skill_code, ori_skill_code, key;
  };
  const Case cases[] = {
      {19080000, 12345678, 19070000},
      {19560000, 10000000, 19060000},
      {19080000, 9999999, 9999999},
      {12, 99999999, 12},
      {12, 100000000, 100000000},
      {19510000, 19510000, 19010000},
      {0, 100047, 100040},
      {0, 100060, 100060},
      {0, 100010, 100010},
      {0, 100059, 100050},
      {0, 100009, 100009},
      {11020000, 11020034, 11020000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ori_skill_code);
    EXPECT_EQ(skill_key(c.skill_code, c.ori_skill_code), c.key);
  }
}

TEST(DamageIntake, SpecDigitsAreTheNonZeroSlotsOfTheLastFourDigits) {
  struct Case {
    std::uint32_t ori_skill_code;
    std::vector<std::uint32_t> digits;
  };
  const Case cases[] = {
      {3410, {1, 3, 4}}, {10025, {2}},       {9, {}},
      {1000, {1}},       {11020340, {3, 4}}, {9990, {9, 9, 9}},
      {1201, {1, 2}},    {999, {9, 9}},      {4294967295, {2, 7, 9}}, // last four digits 7295
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ori_skill_code);
    EXPECT_EQ(spec_digits(c.ori_skill_code), c.digits);
  }
}

// The names of the parser's table and the multi-hit names of one digit are counted in slots,
// any other name as text: both come out alike.
TEST(DamageIntake, HitSpecialsCountNamesAndSetTheMultiHitEntries) {
  struct Case {
    const char* what;
    std::vector<std::string> specials;
    std::uint32_t multi_hit_count;
    std::uint64_t multi_hit_damage;
    SpecialCounts counts;
  };
  const Case cases[] = {
      {"a name given twice counts 2",
       {"BACK", "CRITICAL", "BACK"},
       0,
       0,
       {{"BACK", 2}, {"CRITICAL", 1}, {"MULTIHIT", 0}, {"MULTIHITDMG", 0}}},
      {"the record's own multi-hit names replaced; only the low 32 bits of the damage",
       {"MULTIHIT", "MULTIHIT3"},
       3,
       (std::uint64_t{1} << 32) + 7,
       {{"MULTIHIT", 1}, {"MULTIHIT3", 1}, {"MULTIHITDMG", 7}}},
      {"multi-hit names without a count replaced too",
       {"MULTIHIT", "MULTIHIT"},
       0,
       0,
       {{"MULTIHIT", 0}, {"MULTIHITDMG", 0}}},
      {"a count of two digits, and names of no table",
       {"MULTIHIT12", "MULTIHIT3", "LUCKY", "MULTIHITDMG", "LUCKY"},
       12,
       40,
       {{"LUCKY", 2}, {"MULTIHIT", 1}, {"MULTIHIT12", 1}, {"MULTIHIT3", 1}, {"MULTIHITDMG", 40}}},
      {"without a count, multi-hit names of a count are names like any",
       {"MULTIHIT3", "MULTIHIT0", "MULTIHIT12"},
       0,
       0,
       {{"MULTIHIT", 0},
        {"MULTIHIT0", 1},
        {"MULTIHIT12", 1},
        {"MULTIHIT3", 1},
        {"MULTIHITDMG", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageRecord record = hit(kMain, kMob, 1);
    record.specials = c.specials;
    record.multi_hit_count = c.multi_hit_count;
    record.multi_hit_damage = c.multi_hit_damage;
    EXPECT_EQ(build_hit_specials(record), c.counts);
    // The intake adds a hit's counts to those of the hits before it.
    SpecialCounts twice = c.counts;
    add_hit_specials(twice, record);
    SpecialCounts doubled = c.counts;
    doubled.add(c.counts);
    EXPECT_EQ(twice, doubled);
  }
}

TEST(DamageIntake, ClassesComeFromTheFirstTwoDigitsOfPlayerSkills) {
  struct Case {
    std::uint32_t skill_code;
    std::optional<std::string_view> class_key;
  };
  const Case cases[] = {
      {11020000, "gladiator"},  {12000000, "templar"},    {13000000, "assassin"},
      {14000000, "ranger"},     {15000000, "sorcerer"},   {16000000, "elementalist"},
      {17000000, "cleric"},     {18000000, "chanter"},    {19000000, "fighter"},
      {11340000, std::nullopt}, {17400000, std::nullopt}, {1740, std::nullopt},
      {10000000, std::nullopt}, {20000000, std::nullopt}, {9, std::nullopt},
      {11, "gladiator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skill_code);
    EXPECT_EQ(class_from_skill_code(c.skill_code), c.class_key);
  }
}

// Where one record ends up: counted under which actor, or which drop counter it raised.
TEST(DamageIntake, EachRecordIsCountedOrDroppedByItsRule) {
  using Setup = std::function<void(CombatState&)>;
  struct Case {
    const char* name;
    Setup setup;
    DamageRecord record;
    std::optional<std::uint32_t> counted_under;
    std::vector<Counter> counters;
  };
  const Setup none = [](CombatState&) {};
  const Setup boss_only = [](CombatState& s) { s.boss_only = true; };
  const Case cases[] = {
      {"a hit on a mob counts", none, hit(kMain, kMob, 10), kMain, {}},
      {"healing goes to the healing table",
       none,
       hit(kMain, kMain, 10, kHealSkill),
       std::nullopt,
       {&IntakeCounters::healing_records}},
      {"a record without actor",
       none,
       hit(0, kMob, 10),
       std::nullopt,
       {&IntakeCounters::no_actor_records}},
      {"a summon's hit counts under its owner", none, hit(kSummon, kMob, 10), kMain, {}},
      {"boss only: a plain mob",
       boss_only,
       hit(kMain, kMob, 10),
       std::nullopt,
       {&IntakeCounters::boss_only_dropped}},
      {"boss only: a player",
       boss_only,
       hit(kMain, kRival, 10),
       std::nullopt,
       {&IntakeCounters::boss_only_dropped, &IntakeCounters::boss_only_dropped_players}},
      {"boss only: a whitelisted boss", boss_only, hit(kMain, kBoss, 10), kMain, {}},
      {"boss only: a possible boss code while shown",
       [](CombatState& s) {
         s.boss_only = true;
         s.possible_boss_codes.insert(kMobCode);
       },
       hit(kMain, kMob, 10),
       kMain,
       {}},
      {"boss only: a possible boss code while not shown",
       [](CombatState& s) {
         s.boss_only = true;
         s.show_possible_boss = false;
         s.possible_boss_codes.insert(kMobCode);
       },
       hit(kMain, kMob, 10),
       std::nullopt,
       {&IntakeCounters::boss_only_dropped}},
      {"boss only: a possible boss target while shown",
       [](CombatState& s) {
         s.boss_only = true;
         s.possible_boss_targets.insert(kStranger);
       },
       hit(kMain, kStranger, 10),
       kMain,
       {}},
      {"boss only: a possible boss target while not shown",
       [](CombatState& s) {
         s.boss_only = true;
         s.show_possible_boss = false;
         s.possible_boss_targets.insert(kStranger);
       },
       hit(kMain, kStranger, 10),
       std::nullopt,
       {&IntakeCounters::boss_only_dropped}},
      {"past the one-minute deadline",
       [](CombatState& s) { s.minute_deadline_ms = kStartMs - 1; },
       hit(kMain, kMob, 10),
       std::nullopt,
       {&IntakeCounters::minute_dropped}},
      {"the dummy filter spares the main actor",
       [](CombatState& s) { s.my_muzhuang_only = true; },
       hit(kMain, kDummy, 10),
       kMain,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Intake intake;
    intake.state(c.setup);
    std::vector<std::uint64_t> expected = drop_counts(intake.store);
    for (std::size_t i = 0; i < std::size(kDropCounters); ++i)
      expected[i] += static_cast<std::uint64_t>(std::ranges::count(c.counters, kDropCounters[i]));
    ingest_damage(intake.store, c.record);
    EXPECT_EQ(drop_counts(intake.store), expected);
    EXPECT_EQ(intake.store.records_counted, c.counted_under ? 1u : 0u);
    if (c.counted_under) {
      EXPECT_TRUE(intake.counted(c.record.target_id, *c.counted_under));
    }
    intake.state([](const CombatState& s) { EXPECT_EQ(s.last_damage_s, kStartS); });
  }
}

TEST(DamageIntake, HealingCountsOnlyWithAnActorAndAnAmountAndNeverStartsTheFight) {
  Intake intake;
  ingest_damage(intake.store, hit(kMain, kRival, 300, kHealSkill));
  ingest_damage(intake.store, hit(kMain, kRival, 200, kHealSkill));
  ingest_damage(intake.store, hit(kRival, kMain, 0, kHealSkill));
  ingest_damage(intake.store, hit(0, kMain, 50, kHealSkill));
  intake.state([](const CombatState& s) {
    EXPECT_EQ(plain_copy(s.healing_by_actor),
              (std::unordered_map<std::uint32_t, std::uint64_t>{{kMain, 500}}));
    EXPECT_FALSE(s.combat_start);
    EXPECT_TRUE(s.target_skill_stats.empty());
    EXPECT_TRUE(s.damage_taken_by_player.empty());
  });
}

TEST(DamageIntake, FiguresSumHitsAndADamageOfZeroLowersTheSmallest) {
  Intake intake;
  DamageRecord critical = hit(kMain, kMob, 700);
  critical.specials = {"CRITICAL"};
  critical.multi_hit_count = 2;
  critical.multi_hit_damage = 40;
  ingest_damage(intake.store, critical);
  ingest_damage(intake.store, hit(kMain, kMob, 300));
  ingest_damage(intake.store, hit(kMain, kMob, 0));

  const SkillStats* figures = intake.figures(kMob, kMain, kSkill);
  ASSERT_TRUE(figures);
  EXPECT_EQ(
      *figures,
      (SkillStats{3,
                  1000,
                  0,
                  700,
                  {{"CRITICAL", 1}, {"MULTIHIT", 1}, {"MULTIHIT2", 1}, {"MULTIHITDMG", 40}}}));
  EXPECT_EQ(intake.store.records_counted, 3u);
  EXPECT_EQ(intake.store.damage_sum, 1000u);
  EXPECT_EQ(intake.store.records_seen, 3u);
}

TEST(DamageIntake, HitTimesAndLastTargetsFollowTheHits) {
  Intake intake;
  ingest_damage(intake.store, hit(kMain, kMob, 1));
  intake.at(2.5);
  ingest_damage(intake.store, hit(kMain, kMob, 1));
  ingest_damage(intake.store, hit(kRival, kBoss, 1));
  intake.at(4);
  ingest_damage(intake.store, hit(kRival, kRival, 1)); // on itself: no last target
  intake.state([](const CombatState& s) {
    EXPECT_EQ(s.combat_start, kStartS);
    EXPECT_EQ(s.target_hits.at(kMob).by_actor.at(kMain).first_s, kStartS);
    EXPECT_EQ(s.target_hits.at(kMob).by_actor.at(kMain).last_s, kStartS + 2.5);
    EXPECT_EQ(s.target_hits.at(kBoss).by_actor.at(kRival).first_s, kStartS + 2.5);
    EXPECT_EQ(s.last_target, kBoss);
    EXPECT_EQ(s.last_target_by_main, kMob);
    EXPECT_EQ(s.last_damage_s, kStartS + 4);
  });
}

TEST(DamageIntake, PlayersAreLearnedAndDamageTakenBookedByTheRecordsOwnIds) {
  Intake intake;
  ingest_damage(intake.store, hit(kNewcomer, kMob, 1));          // a player skill: learned
  ingest_damage(intake.store, hit(kSummon, kMob, 1));            // a summon: not learned
  ingest_damage(intake.store, hit(kStranger, kMob, 1, 2000000)); // no player skill
  ingest_damage(intake.store, hit(kMob, kRival, 80, 2000000));   // taken by a named player
  ingest_damage(intake.store, hit(kMob, kSummon, 80, 2000000));  // by an unnamed summon
  ingest_damage(intake.store, hit(kRival, kRival, 5));           // on itself
  ingest_damage(intake.store, hit(kMob, kBoss, 80, 2000000));    // a mob
  intake.state([](const CombatState& s) {
    EXPECT_TRUE(s.known_players.contains(kNewcomer));
    EXPECT_TRUE(s.known_players.contains(kRival));
    EXPECT_FALSE(s.known_players.contains(kSummon));
    EXPECT_FALSE(s.known_players.contains(kStranger));
    EXPECT_EQ(plain_copy(s.damage_taken_by_player),
              (std::unordered_map<std::uint32_t, std::uint64_t>{{kRival, 80}}));
    EXPECT_EQ(*s.class_by_actor.find(kNewcomer), "gladiator");
  });
}

TEST(DamageIntake, AnActorsClassAndSpecDigitsAreKeptFromTheirFirstRecord) {
  Intake intake;
  DamageRecord first = hit(kRival, kMob, 1, 17020000);
  first.ori_skill_code = 17023410;
  DamageRecord again = first;
  again.ori_skill_code = 17020025; // same code, other digits: kept as first seen
  ingest_damage(intake.store, first);
  ingest_damage(intake.store, hit(kMain, kMob, 1));
  ingest_damage(intake.store, again);
  ingest_damage(intake.store, hit(kRival, kMob, 1, 11020000));
  intake.state([](const CombatState& s) {
    EXPECT_EQ(*s.class_by_actor.find(kRival), "cleric");
    const auto* specs = s.skill_specs_by_actor.find(kRival);
    ASSERT_TRUE(specs);
    EXPECT_EQ(specs->at(17020000), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(specs->at(11020000), (std::vector<std::uint32_t>{3, 4}));
    // A new skill made the rival the newest actor again.
    EXPECT_EQ(std::prev(s.skill_specs_by_actor.end())->first, kRival);
  });
}

TEST(DamageIntake, TheRosterBindRunsOnEverySixtyFourthRecordThatReachesIt) {
  Intake intake;
  intake.state([](CombatState& s) { s.boss_only = true; });
  for (int i = 0; i < 10; ++i)
    ingest_damage(intake.store, hit(kMain, kMob, 1)); // dropped before the count
  for (int i = 0; i < 63; ++i)
    ingest_damage(intake.store, hit(kMain, kBoss, 1));
  intake.state([](const CombatState& s) { EXPECT_EQ(s.records_since_roster_bind, 63u); });
  ingest_damage(intake.store, hit(kMain, kBoss, 1));
  intake.state([](const CombatState& s) { EXPECT_EQ(s.records_since_roster_bind, 0u); });
  ingest_damage(intake.store, hit(kMain, kBoss, 1));
  intake.state([](const CombatState& s) { EXPECT_EQ(s.records_since_roster_bind, 1u); });
}

TEST(DamageIntake, TheMinuteTestCountsUpToItsDeadlineAndThePvpSideGoesOn) {
  Intake intake;
  intake.state([](CombatState& s) { s.minute_armed_at_ms = kStartMs - 5'000; });
  ingest_damage(intake.store, hit(kMain, kMob, 10)); // the first hit starts the test
  intake.state([](const CombatState& s) {
    EXPECT_FALSE(s.minute_armed_at_ms);
    EXPECT_EQ(s.minute_deadline_ms, kStartMs + 60'000);
  });
  intake.at(60); // exactly at the deadline: still counts
  ingest_damage(intake.store, hit(kMain, kMob, 20));
  intake.at(60.001);
  ingest_damage(intake.store, hit(kMain, kMob, 40));
  ingest_damage(intake.store, hit(kMain, kRival, 50));

  EXPECT_EQ(intake.figures(kMob, kMain, kSkill)->total_damage, 30u);
  EXPECT_FALSE(intake.counted(kRival, kMain));
  intake.state([](const CombatState& s) {
    const PvpOpponent* rival = s.pvp_opponents.find(kRival);
    ASSERT_TRUE(rival);
    EXPECT_EQ(rival->statistics.at(kMain).at(kSkill).total_damage, 50u);
    EXPECT_EQ(s.pvp_damage.find(kRival)->at(kMain), 50u);
    EXPECT_EQ(s.last_pvp_ms, kStartMs + 60'001);
  });
}

TEST(DamageIntake, HitsBetweenTheMainActorAndPlayersGoToThePvpSide) {
  Intake intake;
  ingest_damage(intake.store, hit(kMain, kRival, 50));
  ingest_damage(intake.store, hit(kRival, kMain, 70));
  ingest_damage(intake.store, hit(kMob, kRival, 90, 2000000)); // not between players
  intake.state([](const CombatState& s) {
    EXPECT_EQ(s.pvp_damage.find(kRival)->at(kMain), 50u);
    EXPECT_EQ(s.pvp_damage.find(kMain)->at(kRival), 70u);
    EXPECT_EQ(s.pvp_damage.find(kRival)->size(), 1u);
    EXPECT_EQ(*s.last_attacker.find(kRival), kMain);
    EXPECT_EQ(*s.last_attacker.find(kMain), kRival);
    // Only the main actor's hits become opponent figures.
    EXPECT_EQ(s.pvp_opponents.size(), 1u);
    EXPECT_EQ(s.pvp_opponents.find(kRival)->statistics.size(), 1u);
  });
}

TEST(DamageIntake, TheDummyFilterDropsOtherPlayersHitsOutsideTheKoreanService) {
  struct Case {
    const char* name;
    std::optional<std::string> region_setting;
    std::uint32_t server_id;
    bool others_count;
    std::optional<capture::GameRegion> region_after;
  };
  const Case cases[] = {
      {"Taiwanese", "tw", 0, false, capture::GameRegion::Tw},
      {"Korean", "kr", 0, true, capture::GameRegion::Kr},
      {"undecided", std::nullopt, 0, false, std::nullopt},
      {"undecided with server 2002", std::nullopt, 2002, true, capture::GameRegion::Kr},
      {"Taiwanese with server 2002", "tw", 2002, false, capture::GameRegion::Tw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::FreshRegion undecided;
    Intake intake;
    if (c.region_setting) capture::decide_region(c.region_setting);
    intake.store.server_id = c.server_id;
    intake.state([](CombatState& s) { s.my_muzhuang_only = true; });
    ingest_damage(intake.store, hit(kRival, kDummy, 10));
    ingest_damage(intake.store, hit(kMain, kDummy, 10));
    ingest_damage(intake.store, hit(kRival, kMob, 10)); // not a dummy: counts
    EXPECT_EQ(intake.counted(kDummy, kRival), c.others_count);
    EXPECT_TRUE(intake.counted(kDummy, kMain));
    EXPECT_TRUE(intake.counted(kMob, kRival));
    EXPECT_EQ(capture::game_region(), c.region_after);
  }
}

TEST(DamageIntake, HighRateLinesAreThrottled) {
  Intake intake;
  std::filesystem::create_directories(intake.fake.paths.exe.parent_path());
  intake.state([](CombatState& s) {
    s.named_players.insert(kSummon + 1, "Mate");
    s.party_roster["Me"] = {"Me", "gladiator", 0, {}};
    s.party_roster["Mate"] = {"Mate", "cleric", 0, {}};
  });
  for (int i = 0; i < 400; ++i) {
    record_pvp_hit_locked(intake.store, kMain, kSummon + 1, 5); // a teammate
    ingest_damage(intake.store, hit(kMob, kRival, 5, 2000000)); // a mob on a player
  }
  intake.state([](CombatState& s) { s.minute_deadline_ms = kStartMs - 1'000; });
  intake.at(1); // slot 56,666,666 (30 s each)
  ingest_damage(intake.store, hit(kMain, kMob, 1));
  ingest_damage(intake.store, hit(kMain, kMob, 1));
  intake.at(10); // the next slot
  ingest_damage(intake.store, hit(kMain, kMob, 1));
  EXPECT_TRUE(intake.state([](const CombatState& s) {
    return !s.pvp_damage.contains(kSummon + 1) && !s.pvp_damage.contains(kRival);
  }));
  const std::string log = testing::read_file(intake.fake.paths.exe.parent_path() / "debug.log");
  EXPECT_EQ(count_occurrences(log, "[PVP] 队友拦截 a=100 t=301 dmg=5"), 5u)
      << log; // 1, 2, 3, 200, 400
  EXPECT_NE(log.find("（累计 3 次）"), std::string::npos);
  EXPECT_NE(log.find("（累计 200 次）"), std::string::npos);
  EXPECT_NE(log.find("（累计 400 次）"), std::string::npos);
  EXPECT_EQ(count_occurrences(
                log, "[PVP-SKIP] 目标玩家但攻击者判不出玩家 actor=5000 target=200 main=Some(100)"),
            3u); // 1, 200, 400
  EXPECT_NE(log.find("累计=200\n"), std::string::npos);
  EXPECT_EQ(count_occurrences(
                log, "[METER-MINUTE] 已过 1 分钟截止点，丢弃 PVE 统计：actor=100 target=5000"),
            2u);
  EXPECT_NE(log.find("累计丢=3\n"), std::string::npos);
}

} // namespace
} // namespace qnvx::meter
