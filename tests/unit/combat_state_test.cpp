#include <chrono>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "meter/aether.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/fight_reset.h"
#include "meter/hit_points.h"
#include "meter/reference_data.h"

namespace qnvx::meter {
namespace {

TEST(CombatState, AFreshStateHasTheDefaultFlagsAndNothingKnown) {
  testing::FakePlatform fake;
  const CombatState s = new_combat_state();
  EXPECT_EQ(s.max_player_count, 10u);
  EXPECT_TRUE(s.pvp_data_enabled);
  EXPECT_TRUE(s.show_possible_boss);
  for (bool off : {s.boss_only, s.my_muzhuang_only, s.hide_unknown, s.pvp_mode_on, s.no_auto_reset,
                   s.party_only, s.buff_durations_file_unusable})
    EXPECT_FALSE(off);
  EXPECT_FALSE(s.combat_start || s.minute_armed_at_ms || s.minute_deadline_ms || s.last_target ||
               s.last_target_by_main || s.main_actor_id || s.main_actor_name || s.main_server_id ||
               s.main_job || s.main_combat_power || s.pending_aether || s.aether_owner ||
               s.server_clock_offset_ms);
  EXPECT_EQ(s.last_damage_s + s.last_zone_reset_s + s.streak_last_kill_s, 0.0);
  EXPECT_EQ(s.last_pvp_ms + s.streak_count + s.records_since_roster_bind, 0u);
  // Without a file only the built-in learned duration is there.
  EXPECT_EQ(s.buff_known_durations,
            (KnownDurations{{111000071, std::set<std::uint64_t>{5000, 9799, 10000}}}));
}

TEST(CombatState, EveryBoundedTableHasItsLimit) {
  const CombatState s;
  const std::pair<std::size_t, std::size_t> limits[] = {
      {s.healing_by_actor.limit(), 2000},
      {s.damage_taken_by_player.limit(), 2000},
      {s.skill_specs_by_actor.limit(), 2000},
      {s.named_players.limit(), 2000},
      {s.known_players.limit(), 2000},
      {s.class_by_actor.limit(), 2000},
      {s.known_npcs.limit(), 5000},
      {s.known_summons.limit(), 5000},
      {s.summon_owner.limit(), 5000},
      {s.target_mob_code.limit(), 5000},
      {s.target_hp.limit(), 5000},
      {s.player_hp.limit(), 5000},
      {s.pvp_damage.limit(), 1000},
      {s.last_attacker.limit(), 1000},
      {s.pvp_last_contact_ms.limit(), 1000},
      {s.pvp_last_hit_by_main_ms.limit(), 1000},
      {s.dead_player_ms.limit(), 1000},
      {s.dead_set.limit(), 1000},
      {s.pvp_scores.limit(), 1000},
      {s.pvp_opponents.limit(), 60},
      {s.aether_by_name.limit(), 64},
  };
  for (std::size_t i = 0; i < std::size(limits); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(limits[i].first, limits[i].second);
  }
}

TEST(CombatState, HealingOfAnExistingActorStaysInPlaceAndTheOldestActorGoesPastTwoThousand) {
  CombatState state;
  for (std::uint32_t actor = 1; actor <= 2000; ++actor)
    state.healing_by_actor.entry(actor) += 1;
  state.healing_by_actor.entry(1) += 5; // not newer for it
  state.healing_by_actor.entry(2001) += 1;
  EXPECT_EQ(state.healing_by_actor.size(), 2000u);
  EXPECT_FALSE(state.healing_by_actor.contains(1));
  EXPECT_EQ(state.healing_by_actor.begin()->first, 2u);
  EXPECT_EQ(*state.healing_by_actor.find(2001), 1u);
}

TEST(CombatState, ElapsedTimesAreMinusOneWithoutAStartAndNeverNegative) {
  testing::FakePlatform fake;
  fake.clock.set_wall_ms(1'000'000'000'000);
  MeterStore store(CombatState{}, {});
  EXPECT_EQ(combat_elapsed(store), (CombatElapsed{-1, -1, -1}));

  store.with_state([](CombatState& s) { s.last_damage_s = 999'999'990.5; });
  EXPECT_EQ(combat_elapsed(store), (CombatElapsed{-1, 9.5, -1}));

  store.with_state([](CombatState& s) { s.combat_start = 999'999'980.0; });
  EXPECT_EQ(combat_elapsed(store), (CombatElapsed{20, 9.5, 10.5}));

  fake.clock.set_wall_ms(999'999'970'000); // the clock went back before both
  store.with_state([](CombatState& s) { s.combat_start = 999'999'995.0; });
  EXPECT_EQ(combat_elapsed(store), (CombatElapsed{0, 0, 0}));
}

TEST(CombatState, TheDecodersSeeCountsAndCopiesOfTheTables) {
  testing::FakePlatform fake;
  auto store = new_meter_store();
  EXPECT_EQ(&boss_ids(*store), &store->reference.boss_whitelist);
  ingest_damage(*store, {});
  ingest_damage(*store, {});
  EXPECT_EQ(store->records_seen, 2u);
  EXPECT_EQ(store->records_counted + store->damage_sum, 0u);

  store->with_state([](CombatState& s) {
    s.target_hp.insert(7, {100, 200});
    s.target_mob_code.insert(7, 2000895);
    s.aether_by_name.insert("Bee", {1'700'000'000'000, 500, 20});
    s.aether_by_name.insert("Ant", {1'700'000'000'500, 840, 2000});
  });
  EXPECT_EQ(list_target_hp(*store), (std::unordered_map<std::uint32_t, HpRecord>{{7, {100, 200}}}));
  EXPECT_EQ(list_target_mob_codes(*store),
            (std::unordered_map<std::uint32_t, std::uint32_t>{{7, 2000895}}));
  EXPECT_EQ(list_aether_records(*store),
            (std::vector<AetherObservation>{{"Bee", 500, 20, 1'700'000'000'000},
                                            {"Ant", 840, 2000, 1'700'000'000'500}}));
}

} // namespace
} // namespace qnvx::meter
