#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/decode_diagnostics.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/fight_reset.h"
#include "meter/snapshot_calculator.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kMain = 100;
constexpr std::uint32_t kRival = 200;
constexpr std::uint32_t kMob = 5000;
constexpr std::uint32_t kSkill = 11020000;
constexpr std::uint64_t kStartMs = 1'700'000'000'000;

capture::DamageRecord hit(std::uint32_t actor, std::uint32_t target, std::uint64_t damage) {
  capture::DamageRecord r;
  r.actor_id = actor;
  r.target_id = target;
  r.damage = damage;
  r.skill_code = r.ori_skill_code = kSkill;
  return r;
}

std::size_t label_index(std::string_view label) {
  return static_cast<std::size_t>(std::ranges::find(kResetCounterLabels, label) -
                                  kResetCounterLabels.begin());
}

RosterEntry member(const std::string& name) {
  RosterEntry entry;
  entry.name = name;
  return entry;
}

// Debug mode is on throughout.
class FightReset : public testing::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    fake.clock.set_wall_ms(kStartMs);
  }

  void at_ms(std::uint64_t after_start) { fake.clock.set_wall_ms(kStartMs + after_start); }
};

TEST_F(FightReset, AResetEmptiesTheFightAndKeepsIdentityRosterAndRegistrations) {
  state([](CombatState& s) { s.main_actor_id = kMain; });
  ingest_damage(store, hit(kMain, kMob, 50));
  state([](CombatState& s) {
    s.main_actor_name = "Me";
    s.named_players.insert(kMain, "Me");
    s.named_players.insert(kRival, "Rival");
    s.party_roster.emplace("Me", member("Me"));
    s.party_roster.emplace("Bee", member("Bee"));
    s.player_hp.insert(kRival, {10, 20});
    s.target_hp.insert(kMob, {30, 40});
    s.possible_boss_codes = {7, 8, 9};
    s.possible_boss_targets = {kMob};
    s.buff_known_durations = {{111, {5000}}};
    s.summon_owner.insert(300, kMain);
    s.minute_armed_at_ms = 1'000;
    s.buff_intervals[{kMain, kMain, 111}].push_back({1, 2});
    s.buff_key_order.push_back({kMain, kMain, 111});
    s.permanent_buffs[{kMain, kMain, 222}] = 5;
    s.rage_states[kMain] = {};
    s.pvp_opponents.insert(kRival);
    s.pvp_damage.entry(kRival)[kMain] = 10;
    s.last_attacker.insert(kRival, kMain);
    s.pvp_scores.insert(kRival);
    s.finished_pvp_fights.emplace_back();
    s.streak_count = 3;
    s.streak_last_kill_s = 9;
    s.kill_feed.push_back({"Me", "Rival", 1});
    s.streak_feed.push_back({"Me", "Rival", 1});
    s.healing_by_actor.insert(kMain, 5);
    s.records_since_roster_bind = 12;
  });
  const CombatState before = state([](const CombatState& s) { return s; });
  ASSERT_TRUE(before.combat_start && before.last_target_by_main);
  ASSERT_FALSE(before.target_skill_stats.empty());

  lines();
  reset_combat_state(store);
  const CombatState after = state([](const CombatState& s) { return s; });

  EXPECT_FALSE(after.combat_start || after.last_target || after.last_target_by_main ||
               after.minute_armed_at_ms || after.minute_deadline_ms);
  EXPECT_TRUE(after.target_skill_stats.empty() && after.target_hits.empty());
  EXPECT_TRUE(after.buff_intervals.empty() && after.buff_key_order.empty() &&
              after.permanent_buffs.empty() && after.rage_states.empty());
  EXPECT_TRUE(after.pvp_opponents.empty() && after.pvp_damage.empty() &&
              after.last_attacker.empty() && after.pvp_scores.empty());
  EXPECT_TRUE(after.kill_feed.empty() && after.streak_feed.empty());
  EXPECT_EQ(after.streak_count, 0u);
  EXPECT_EQ(after.streak_last_kill_s, 0.0);
  EXPECT_TRUE(after.healing_by_actor.empty() && after.summon_owner.empty());
  EXPECT_EQ(after.records_since_roster_bind, 0u);

  EXPECT_EQ(after.main_actor_id, before.main_actor_id);
  EXPECT_EQ(after.main_actor_name, before.main_actor_name);
  EXPECT_EQ(plain_copy(after.named_players), plain_copy(before.named_players));
  EXPECT_EQ(after.party_roster, before.party_roster);
  EXPECT_EQ(plain_copy(after.player_hp), plain_copy(before.player_hp));
  EXPECT_EQ(plain_copy(after.target_hp), plain_copy(before.target_hp));
  EXPECT_EQ(after.possible_boss_codes, before.possible_boss_codes);
  EXPECT_EQ(after.possible_boss_targets, before.possible_boss_targets);
  EXPECT_EQ(after.buff_known_durations, before.buff_known_durations);
  EXPECT_EQ(after.finished_pvp_fights.size(), 1u); // flushed by the meter reset beforehand
  EXPECT_EQ(after.last_damage_s, before.last_damage_s);
  EXPECT_FALSE(compute_meter_snapshot(store)); // until the next counted hit

  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                "[METER-MINUTE] cleared by reset_combat_state (armed=true timing=false) 回正常统计",
                "[METER-BUFF] reset: cleared 1 permanent buffs",
                "[METER-ROSTER] reset: kept 2 roster members (persist across resets)",
                "[METER-SUMMON] reset: cleared 1 summon owners (align upstream clear())",
                "[METER-HP] reset: kept 3 possible boss codes (persist across resets, 2026-10-04 "
                "fix)"}));
}

TEST_F(FightReset, AZoneChangePassesAtExactlyOneAndAHalfSecondsAndFourSeconds) {
  ingest_damage(store, hit(kMain, kMob, 50)); // last damage at 0
  struct Step {
    std::uint64_t at_ms;
    bool reset;
  };
  const Step steps[] = {
      {1499, false}, // mid-combat lull
      {1500, true},  // exactly 1.5 s after the last damage
      {5499, false}, // debounced: 3.999 s after the last zone reset
      {5500, true},  // exactly 4 s after it
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at_ms);
    at_ms(step.at_ms);
    EXPECT_EQ(check_zone_change(store), step.reset);
  }
  // The decision clears nothing itself.
  EXPECT_FALSE(state([](const CombatState& s) { return s.target_skill_stats.empty(); }));
}

TEST_F(FightReset, AZoneChangeWithoutStatisticsLeavesTheDebounceAlone) {
  ingest_damage(store, hit(kMain, kMob, 50));
  reset_combat_state(store);
  at_ms(5000);
  lines();
  EXPECT_FALSE(check_zone_change(store));
  EXPECT_EQ(state([](const CombatState& s) { return s.last_zone_reset_s; }), 0.0);
  EXPECT_TRUE(testing::has_line(lines(), "[METER-ZONE] ignored (no combat data to clear)"));

  at_ms(5200);
  ingest_damage(store, hit(kMain, kMob, 50));
  at_ms(7000); // 2 s after the refused change: still within what a moved debounce would block
  EXPECT_TRUE(check_zone_change(store));
  EXPECT_TRUE(testing::has_line(
      lines(), "[METER-ZONE] zone change detected -> combat reset (identity preserved)"));
  at_ms(8000);
  EXPECT_FALSE(check_zone_change(store));
  EXPECT_TRUE(testing::has_line(lines(), "[METER-ZONE] ignored (debounce 1.00s < 4s)"));
}

TEST_F(FightReset, EachCounterSitsUnderItsLabel) {
  struct Case {
    std::string_view label;
    std::atomic<std::uint64_t>* counter;
  };
  const auto decoding = capture::running_decode_diagnostics();
  const Case cases[] = {
      {"heal", &store.intake_counters.healing_records},
      {"actor0", &store.intake_counters.no_actor_records},
      {"minute", &store.intake_counters.minute_dropped},
      {"notboss", &store.intake_counters.boss_only_dropped},
      {"player", &store.intake_counters.boss_only_dropped_players},
      {"muzhuang", &store.intake_counters.muzhuang_dropped},
      {"d_pkts", &store.records_seen},
      {"d_counts", &store.records_counted},
      {"d_dmg", &store.damage_sum},
      {"d_seen", &decoding->hits.seen},
      {"d_ok", &decoding->hits.ok},
      {"d_fail", &decoding->hits.fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ResetCounters before = counter_snapshot(store);
    *c.counter += 3;
    const ResetCounters after = counter_snapshot(store);
    for (std::size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i] - before[i], i == label_index(c.label) ? 3u : 0u)
          << kResetCounterLabels[i];
  }
}

TEST_F(FightReset, CountersSinceTheResetNeverGoBelowZero) {
  ingest_damage(store, hit(kMain, kMob, 50));
  reset_combat_state(store);
  fake.clock.advance(std::chrono::milliseconds(2500));
  ingest_damage(store, hit(kMain, kMob, 70));
  ingest_damage(store, hit(0, kMob, 5)); // no actor: seen, not counted
  const CountersSinceReset since = counters_since_reset(store);
  EXPECT_DOUBLE_EQ(since.seconds, 2.5);
  const auto at = [&](std::string_view label) { return since.differences[label_index(label)]; };
  EXPECT_EQ(at("d_pkts"), 2u);
  EXPECT_EQ(at("d_counts"), 1u);
  EXPECT_EQ(at("d_dmg"), 70u);
  EXPECT_EQ(at("actor0"), 1u);

  // A store whose counters lie below the baseline reads no change.
  MeterStore fresh{CombatState{}, ReferenceTables{}};
  EXPECT_EQ(counters_since_reset(fresh).differences[label_index("d_pkts")], 0u);
}

TEST_F(FightReset, PvpIdlenessAndThePvpOnlyReset) {
  EXPECT_EQ(pvp_idle_ms(store), std::nullopt);
  state([](CombatState& s) { s.finished_pvp_fights.emplace_back(); });
  EXPECT_EQ(pvp_idle_ms(store), 0u); // pending fights, no PvP time yet
  state([](CombatState& s) {
    s.pvp_opponents.insert(kRival);
    s.last_pvp_ms = kStartMs - 12'000;
    s.streak_count = 2;
    s.kill_feed.push_back({"Me", "Rival", 1});
    s.pvp_last_contact_ms.insert(kRival, kStartMs);
  });
  EXPECT_EQ(pvp_idle_ms(store), 12'000u);
  state([](CombatState& s) { s.last_pvp_ms = kStartMs + 5; }); // a clock behind the last PvP
  EXPECT_EQ(pvp_idle_ms(store), 0u);

  reset_pvp_state(store);
  EXPECT_EQ(pvp_idle_ms(store), std::nullopt);
  state([](const CombatState& s) {
    EXPECT_TRUE(s.finished_pvp_fights.empty() && s.pvp_opponents.empty());
    EXPECT_EQ(s.last_pvp_ms, 0u);
    EXPECT_EQ(s.streak_count, 2u);
    EXPECT_EQ(s.kill_feed.size(), 1u);
    EXPECT_TRUE(s.pvp_last_contact_ms.contains(kRival));
  });
}

TEST_F(FightReset, TheListStateLineWritesOptionalsAndListsInTheirDebugForm) {
  state([](CombatState& s) { s.main_actor_id = kMain; });
  base::DEBUG_MODE = false;
  log_meter_list_state(store, std::nullopt, 7, 2, {7, 9}, {9});
  EXPECT_EQ(lines(), std::vector<std::string>{});
  base::DEBUG_MODE = true;
  log_meter_list_state(store, std::nullopt, 7, 2, {7, 9}, {9});
  EXPECT_EQ(lines(), std::vector<std::string>{"[METER-LIST] main_id=Some(100) lt=None "
                                              "lt_main=Some(7) rows=2 ids=[7, 9] named=[9]"});
}

} // namespace
} // namespace qnvx::meter
