#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "debug_mode.h"
#include "fake_platform.h"
#include "history/character_archive.h"
#include "meter/combat_state.h"
#include "meter/fight_reset.h"
#include "meter/meter_engine.h"
#include "meter/meter_event_sink.h"
#include "meter/party.h"
#include "meter/reference_data.h"
#include "meter/side_message_handlers.h"
#include "meter/summons.h"
#include "meter_world.h"

namespace qnvx::meter {
namespace {

using namespace std::chrono_literals;

// The sink on the fake platform, with debug lines beside the fake executable and the
// handlers' calls taken so far dropped.
class MeterEventSinkTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  std::optional<testing::DebugModeOn> debug;
  MeterEventSink sink;

  void SetUp() override {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    debug.emplace();
  }
  void TearDown() override { debug.reset(); }

  // A fresh engine published for the scenario's length.
  void with_engine(const std::function<void(MeterStore&)>& scenario) {
    testing::PublishedEngine published;
    scenario(published.store);
  }
  std::string log() const { return testing::read_file(fake.paths.exe.parent_path() / "debug.log"); }
  std::size_t count(std::string_view text) const { return testing::count_occurrences(log(), text); }
  bool logged(std::string_view text) const { return count(text) > 0; }
};

TEST_F(MeterEventSinkTest, HitPointsTellTheMeterWhetherTheEntityLives) {
  with_engine([&](MeterStore& store) {
    struct Case {
      capture::HpUpdate update;
      bool alive;
    };
    const Case cases[] = {
        {{100, 1'234, false}, true},
        {{100, 0, false}, false},
        {{100, 1'099'511'627'775, true}, true},
        {{100, 0, true}, false},
    };
    for (const auto& [update, alive] : cases) {
      SCOPED_TRACE(update.hp);
      // Alive clears the death marks; a death of the main actor sets them.
      store.with_state([&](CombatState& s) {
        s.main_actor_id = 100;
        s.dead_set.clear();
        if (alive) s.dead_set.insert(100);
      });
      MAIN_DEAD_LATCH = alive;
      sink.on_hp(update);
      EXPECT_EQ(MAIN_DEAD_LATCH.load(), !alive);
      EXPECT_EQ(store.with_state([](const CombatState& s) { return s.dead_set.contains(100); }),
                !alive);
    }
    MAIN_DEAD_LATCH = false;
  });
}

TEST_F(MeterEventSinkTest, TheMainActorsFastFormMessagesAreCountedInAMinutelyLine) {
  with_engine([&](MeterStore& store) {
    store.with_state([](CombatState& s) { s.main_actor_id = 300; });
    for (int i = 0; i < 3; ++i)
      sink.on_hp({300, 1, true});
    sink.on_hp({300, 1, false});
    fake.clock.advance(60s);
    sink.on_hp({300, 1, true});
    sink.on_hp({301, 1, true});
    EXPECT_EQ(count("[HP8D] self_8d n=1 window=60s\n"), 1u) << log();
    EXPECT_EQ(count("[HP8D] self_8d n=3 window=60s\n"), 1u) << "the other form is not counted";
    EXPECT_EQ(count("[HP8D] self_8d"), 2u);
  });
}

TEST_F(MeterEventSinkTest, RageAndBuffsReachTheStore) {
  with_engine([&](MeterStore& store) {
    const auto state = [&](const std::function<bool(const CombatState&)>& look) {
      return store.with_state(look);
    };
    store.with_state([](CombatState& s) { s.main_actor_id = 100; });
    sink.on_rage({100, 50, std::nullopt});
    EXPECT_TRUE(state([](const CombatState& s) { return s.rage_states.at(100).seen_nonzero; }));
    sink.on_rage({100, 120, 90});          // above its maximum: discarded
    sink.on_rage({101, 50, std::nullopt}); // only the main actor's rage counts
    EXPECT_TRUE(state([](const CombatState& s) {
      return s.rage_states.size() == 1 && s.rage_states.at(100).seen_nonzero;
    }));
    sink.on_buff({900, 7, 20'012'345, 1000, false, std::nullopt, 0x2B});
    sink.on_buff({900, 7, 20'012'345, 5'000, true, std::nullopt, 0x2A});
    EXPECT_TRUE(state([](const CombatState& s) {
      return s.buff_last_raw_ms.at({900, 7, 20'012'345}) == 5'000;
    }));
    const std::vector<std::uint8_t> message{0x2A, 0x38, 0x01};
    sink.on_permanent_buff({900, 7, 150'000'000, 0x2A, message});
    EXPECT_TRUE(logged("[METER-BUFF] buff permanent target=900 actor=7 skill=150000000 "
                       "opcode=2A38 packet_len=3 hex=2A 38 01 emitted=true\n"))
        << log();
    sink.on_buffs_removed({900});
    EXPECT_TRUE(state([](const CombatState& s) { return s.permanent_buffs.empty(); }));
  });
}

TEST_F(MeterEventSinkTest, SummonsAndMobCodesReachTheStore) {
  with_engine([&](MeterStore& store) {
    sink.on_summon({7, 5000});
    sink.on_mob({6000, 12345});
    sink.on_summon({8, 6000});
    EXPECT_EQ(list_summon_owners(store),
              (std::unordered_map<std::uint32_t, std::uint32_t>{{5000, 7}, {6000, 8}}));
    EXPECT_EQ(list_target_mob_codes(store),
              (std::unordered_map<std::uint32_t, std::uint32_t>{{6000, 12345}}));
  });
}

TEST_F(MeterEventSinkTest, AZoneChangeResetsOnlyWhenTheStoreAgrees) {
  with_engine([&](MeterStore& store) {
    testing::EventSink& events = testing::drained_event_sink();
    store.with_state([&](CombatState& s) {
      s.target_skill_stats[900][7][11'020'000].counts = 1;
      s.last_damage_s = now_unix_s() - 10;
    });
    sink.on_zone_change({});
    sink.on_zone_change({});
    (void)events.take(); // the worker has done the jobs posted so far
    EXPECT_EQ(count("[METER-ZONE] zone change detected -> combat reset (identity "
                    "preserved)\n"),
              1u)
        << log();
    EXPECT_EQ(count("[METER-ZONE] executing reset (zone change / wipe settle)\n"), 1u);
    EXPECT_TRUE(logged("[METER-ZONE] ignored (debounce 0.00s < 4s)\n")) << log();
  });
}

TEST_F(MeterEventSinkTest, TheEntityInfoLineTellsWhatTheMeterKnowsOfTheEntity) {
  with_engine([&](MeterStore& store) {
    ASSERT_FALSE(boss_ids(store).empty());
    const std::uint32_t boss = *boss_ids(store).begin();
    store.with_state([&](CombatState& s) {
      s.main_actor_id = 600;
      s.named_players.insert(700, "Bee");
      s.target_mob_code.insert(800, boss);
    });
    const std::pair<capture::EntityInfo, std::string> cases[] = {
        {{500, 3, 0x2A, 6},
         "id=500 type=3 tail=Some(42) is_player=false is_main=false "
         "mob_code=None known_boss=false target_boss=false hp_cur=None "
         "hp_max=None len=6"},
        {{5, std::nullopt, std::nullopt, 3},
         "id=5 type=-1 tail=None is_player=false is_main=false mob_code=None known_boss=false "
         "target_boss=false hp_cur=None hp_max=None len=3"},
        {{600, 1, 0, 5},
         "id=600 type=1 tail=Some(0) is_player=false is_main=true mob_code=None "
         "known_boss=false target_boss=false hp_cur=None hp_max=None len=5"},
        {{700, 1, 0, 5},
         "id=700 type=1 tail=Some(0) is_player=true is_main=false mob_code=None "
         "known_boss=false target_boss=false hp_cur=None hp_max=None len=5"},
        {{800, 1, 0, 5},
         fmt::format("id=800 type=1 tail=Some(0) is_player=false is_main=false mob_code=Some({}) "
                     "known_boss=true target_boss=true hp_cur=None hp_max=None len=5",
                     boss)},
    };
    for (const auto& [info, line] : cases) {
      sink.on_entity_info(info);
      EXPECT_TRUE(logged("ms] [METER-218D] " + line + "\n")) << log();
    }
  });
}

TEST_F(MeterEventSinkTest, ANameReachesTheStore) {
  with_engine([&](MeterStore& store) {
    sink.on_name({42, "HelloXY"});
    EXPECT_EQ(player_name_of(store, 42), "HelloXY");
  });
}

TEST_F(MeterEventSinkTest, CombatPowerGoesToTheStoreAndTheArchiveWithAnEngine) {
  (void)history::take_pending_powers();
  sink.on_combat_power({123'456});
  EXPECT_TRUE(history::take_pending_powers().empty()) << "nothing without the engine";
  with_engine([&](MeterStore& store) {
    sink.on_combat_power({123'456});
    EXPECT_EQ(store.with_state([](const CombatState& s) { return s.main_combat_power; }), 123'456u);
    EXPECT_EQ(history::take_pending_powers(), std::vector<std::uint32_t>{123'456});
  });
}

TEST_F(MeterEventSinkTest, AetherValuesWaitAsPendingAndABonusAloneKeepsTheBase) {
  with_engine([&](MeterStore& store) {
    const auto pending = [&] {
      return store.with_state([](const CombatState& s) {
        return s.pending_aether
                   ? std::pair(s.pending_aether->base, s.pending_aether->bonus)
                   : std::pair(std::optional<std::uint32_t>(), std::optional<std::uint32_t>());
      });
    };
    sink.on_aether({772, 125});
    EXPECT_EQ(pending(),
              std::pair(std::optional<std::uint32_t>(772), std::optional<std::uint32_t>(125)));
    sink.on_aether({std::nullopt, 100});
    EXPECT_EQ(pending(),
              std::pair(std::optional<std::uint32_t>(772), std::optional<std::uint32_t>(100)));
  });
}

TEST_F(MeterEventSinkTest, TheRosterReachesTheMeterWithTheClassKeysOfTheJobs) {
  with_engine([&](MeterStore& store) {
    const struct {
      capture::RosterMemberRecord record;
      std::optional<std::string> class_key;
    } cases[] = {
        {{"Bravo", 45, 1'234'567, 11, 50, 900, 1001, 2}, "fighter"},
        {{"Charlie", 30, 2'000'000, 12, 51, 901, 1002, 3}, "cleric"},
        {{"Delta", 47, 3'000'000, 13, 52, 902, 1003, 4}, "fighter"},
        {{"Echo", 99, 4'000'000, 14, 53, 903, 1004, 5}, std::nullopt},
    };
    capture::PartyRoster roster{{}, true, 77, "Party"};
    for (const auto& c : cases)
      roster.members.push_back(c.record);
    sink.on_roster(roster);
    for (const auto& [m, class_key] : cases) {
      const RosterEntry expected{m.name, class_key, m.combat_power,
                                 MemberDetails{m.character_id, m.level, m.gear, m.world, m.slot}};
      store.with_state([&](const CombatState& s) {
        const RosterEntry* entry = roster_lookup_name(s, m.name);
        ASSERT_NE(entry, nullptr) << m.name;
        EXPECT_EQ(*entry, expected) << m.name;
      });
    }
    EXPECT_TRUE(logged("[METER-ROSTER] party='Party' dungeon=77 complete=true members=4 "
                       "(was_in_party=false)\n"))
        << log();
    sink.on_roster({{{"Foxtrot", 5, 1, 15, 54, 904, 1005, 6}}, false, 78, "Other"});
    EXPECT_TRUE(logged("[METER-ROSTER] party='Other' dungeon=78 complete=false members=5 "
                       "(was_in_party=true)\n"))
        << log();
  });
}

TEST(MeterEventSink, ReportsAttackDirectionsWhileItsMonitorSaysSo) {
  EXPECT_FALSE(MeterEventSink().reports_attack_direction()) << "no monitor";
  bool on = false;
  MeterEventSink sink([&] { return on; });
  EXPECT_FALSE(sink.reports_attack_direction());
  on = true;
  EXPECT_TRUE(sink.reports_attack_direction()) << "asked at every call";
}

} // namespace
} // namespace qnvx::meter
