#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/region.h"
#include "fresh_region.h"
#include "history/character_archive.h"
#include "history/history_store.h"
#include "log_tail.h"
#include "meter/combat_state.h"
#include "meter/fight_reset.h"
#include "meter/identity_events.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/party.h"
#include "meter_world.h"

namespace qnvx::meter {
namespace {

using history::CharacterIdentity;
using testing::count_occurrences;
using testing::describe_events;

// A fresh published engine with debug mode on, the event channel into the recording sink
// and the debug log read step by step.
struct IdentityScene {
  testing::FakePlatform fake;
  testing::PublishedEngine published;
  testing::EventSink& sink = testing::drained_event_sink();
  testing::LogTail log{testing::LogTail::beside_executable(fake)};

  IdentityScene() {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    base::DEBUG_MODE = true;
    (void)history::take_character_bindings();
  }
  ~IdentityScene() { base::DEBUG_MODE = false; }
  IdentityScene(const IdentityScene&) = delete;
  IdentityScene& operator=(const IdentityScene&) = delete;
  MeterStore& store() { return published.store; }
  // A MainActorChanged job posts its events when it runs, after the first look's mark.
  std::string events() { return describe_events(sink) + describe_events(sink); }
  std::string identity() {
    return store().with_state([](const CombatState& s) {
      return std::to_string(s.main_actor_id.value_or(0)) + "/" + s.main_actor_name.value_or("-");
    });
  }
};

// A fresh published engine in this process with debug mode on and the debug log read beside
// the fake executable (written once per line whatever the log's other folders are).
struct LogScene {
  testing::FakePlatform fake;
  testing::PublishedEngine published;
  std::filesystem::path log_file = fake.paths.exe.parent_path() / "debug.log";

  LogScene() {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    base::DEBUG_MODE = true;
  }
  ~LogScene() { base::DEBUG_MODE = false; }
  LogScene(const LogScene&) = delete;
  LogScene& operator=(const LogScene&) = delete;
  MeterStore& store() { return published.store; }
  std::string log() const { return testing::read_file(log_file); }
};

TEST(IdentityEvents, WithoutTheEngineEveryHandlerDoesNothing) {
  testing::FakePlatform fake;
  const ScopedMeterEngine none(nullptr);
  testing::EventSink& sink = testing::drained_event_sink();
  (void)history::take_character_bindings();
  const auto region = capture::game_region();
  on_main_actor_packet(7, "Alpha");
  on_main_actor_profile(7, true, 5, 2002);
  reidentify_main_actor_by_name(9, "Alpha");
  RosterMember member;
  member.name = "Alpha";
  on_party_roster({member}, true, 1, "Party");
  on_mob_registered(900, 12345);
  EXPECT_EQ(current_main_actor_id(), std::nullopt);
  EXPECT_EQ(describe_events(sink), "");
  EXPECT_EQ(capture::game_region(), region);
  EXPECT_TRUE(history::take_character_bindings().empty());
}

TEST(IdentityEvents, OnlyANewIdentityWithAutoResetOnAsksForTheMeterReset) {
  IdentityScene scene;
  const CharacterIdentity bound_alpha{"Alpha", std::nullopt, std::nullopt};

  on_main_actor_packet(7, "Alpha");
  EXPECT_EQ(scene.events(), "meter-snapshot total=0 target=null main=7/\"Alpha\"\n"
                            "dps-main-actor-detected {\"actorId\":7,\"name\":\"Alpha\"}\n")
      << "the first identification: the fight is reset with no one to file it under";
  std::string log = scene.log.read();
  EXPECT_NE(log.find("[MAIN] 认主 id=7 name=Alpha（上一任=None）\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[METER] main actor identified (changed=false) -> reset"), std::string::npos);
  EXPECT_EQ(history::take_character_bindings(), std::vector{bound_alpha});

  testing::hit(scene.store(), 5000, 7, 300);
  on_main_actor_packet(7, "Alpha");
  EXPECT_EQ(scene.events(), "") << "the same character again";
  log = scene.log.read();
  EXPECT_NE(log.find("[MAIN] 认主 id=7 name=Alpha（上一任=Some(7)）\n"), std::string::npos);
  EXPECT_NE(log.find("[METER] main actor DUPLICATE (id=7 name=Alpha) -> skip reset"),
            std::string::npos);
  EXPECT_EQ(history::take_character_bindings(), std::vector{bound_alpha}) << "still refreshed";

  on_main_actor_packet(7, "Alpha2");
  EXPECT_EQ(scene.events(), "meter-history-updated null\n"
                            "meter-snapshot total=0 target=null main=7/\"Alpha2\"\n"
                            "dps-main-actor-detected {\"actorId\":7,\"name\":\"Alpha2\"}\n")
      << "the same id under a new name";
  EXPECT_NE(scene.log.read().find("(changed=true)"), std::string::npos);

  testing::hit(scene.store(), 5000, 7, 200);
  on_main_actor_packet(8, "Cat");
  EXPECT_EQ(scene.events(), "meter-history-updated null\n"
                            "meter-snapshot total=0 target=null main=8/\"Cat\"\n"
                            "dps-main-actor-detected {\"actorId\":8,\"name\":\"Cat\"}\n");
  const auto records = history::list_history(*scene.published.engine->pve_history_store);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].total_damage + records[1].total_damage, 500u);
  EXPECT_EQ(records[1].combat_infos.main_actor_name, "Alpha2") << "the previous character";
  (void)history::take_character_bindings();

  set_no_auto_reset(true);
  testing::hit(scene.store(), 5000, 7, 300);
  on_main_actor_packet(9, "Bee");
  EXPECT_EQ(scene.events(), "");
  EXPECT_EQ(scene.identity(), "9/Bee");
  EXPECT_NE(scene.log.read().find("(prev=Some(8)) -> auto-reset DISABLED by user setting"),
            std::string::npos);
  const CharacterIdentity bound_bee{"Bee", std::nullopt, std::nullopt};
  EXPECT_EQ(history::take_character_bindings(), std::vector{bound_bee});
}

TEST(IdentityEvents, EveryProfileAnnouncesItsIdButOnlyTheMainActorsReachesStoreAndArchive) {
  IdentityScene scene;
  const auto region = capture::game_region();
  on_main_actor_packet(7, "Alpha");
  (void)scene.events();
  (void)history::take_character_bindings();

  on_main_actor_profile(7, true, 5, 1001);
  EXPECT_EQ(scene.events(), "dps-main-actor-detected {\"actorId\":7}\n");
  EXPECT_EQ(scene.store().server_id.load(), 1001u);
  const CharacterIdentity profiled{"Alpha", main_actor_class_key(scene.store()), 1001};
  EXPECT_EQ(history::take_character_bindings(), std::vector{profiled});
  ASSERT_TRUE(main_actor_class_key(scene.store()));

  on_main_actor_profile(9, true, 30, 1002);
  EXPECT_EQ(scene.events(), "dps-main-actor-detected {\"actorId\":9}\n");
  EXPECT_EQ(scene.store().with_state([](const CombatState& s) { return s.main_server_id; }), 1001u);
  EXPECT_TRUE(history::take_character_bindings().empty());
  EXPECT_EQ(scene.store().server_id.load(), 1002u) << "whoever the profile describes";

  on_main_actor_profile(7, false, 0, 0);
  EXPECT_EQ(scene.store().server_id.load(), 1002u) << "server id 0 is no server";
  EXPECT_EQ(capture::game_region(), region) << "only the Korean server decides it";
}

TEST(IdentityEvents, ServerId2002DecidesTheKoreanRegionOnceUnlessAlreadyDecided) {
  {
    const testing::FreshRegion undecided;
    IdentityScene scene;
    on_main_actor_profile(7, true, 5, 2002);
    on_main_actor_profile(7, true, 5, 2002);
    const auto decision = capture::region_decision();
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->region, capture::GameRegion::Kr);
    EXPECT_EQ(decision->source, "sid");
    EXPECT_EQ(count_occurrences(scene.log.read(), "[REGION] upgraded=Kr source=sid\n"), 1u);
  }
  {
    const testing::FreshRegion undecided;
    IdentityScene scene;
    capture::decide_region(std::string("tw"));
    on_main_actor_profile(7, true, 5, 2002);
    EXPECT_EQ(capture::game_region(), capture::GameRegion::Tw);
    EXPECT_EQ(scene.store().server_id.load(), 2002u);
  }
}

TEST(IdentityEvents, ANameRecordMovesTheMainActorOnlyOnItsExactNonEmptyNickname) {
  struct Case {
    const char* name;
    std::uint32_t id;
    std::string nickname;
    const char* identity;
  };
  const Case cases[] = {
      {"the main nickname under another id", 9, "Alpha", "9/Alpha"},
      {"the main id itself", 7, "Alpha", "7/Alpha"},
      {"another letter case", 9, "alpha", "7/Alpha"},
      {"an empty nickname", 9, "", "7/Alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdentityScene scene;
    on_main_actor_packet(7, "Alpha");
    (void)scene.events();
    reidentify_main_actor_by_name(c.id, c.nickname);
    EXPECT_EQ(scene.identity(), c.identity);
    EXPECT_EQ(scene.events(), "") << "silent: no reset, no announcement";
    if (!c.nickname.empty()) {
      EXPECT_EQ(player_name_of(scene.store(), c.id), c.nickname) << "named in any case";
    }
  }
}

TEST(IdentityEvents, AnUnnamedMobCodeIsReportedOncePerRemainderOfSixtyFour) {
  LogScene scene;
  const std::uint32_t named = scene.store().reference.npc_names.begin()->first;
  std::uint32_t unnamed = 100'000;
  while (scene.store().reference.npc_names.contains(unnamed) ||
         scene.store().reference.npc_names.contains(unnamed + 64) || (unnamed - named) % 64 == 0)
    ++unnamed;
  on_mob_registered(900, named);
  on_mob_registered(901, unnamed);
  on_mob_registered(902, unnamed + 64);
  on_mob_registered(903, unnamed);
  const std::string log = scene.log();
  EXPECT_EQ(count_occurrences(log, "[METER-MOB] unnamed"), 1u) << log;
  EXPECT_NE(log.find(fmt::format("[METER-MOB] unnamed mob_code={} target=901 (not in npc_names",
                                 unnamed)),
            std::string::npos)
      << log;
  EXPECT_EQ(list_target_mob_codes(scene.store()).size(), 4u);
}

TEST(IdentityEvents, AnAetherViewIsLoggedOncePerChangeOfItsValues) {
  LogScene scene;
  log_aether_view(scene.store(), "Alpha", 800, 2000);
  log_aether_view(scene.store(), "Alpha", 800, 2000);
  log_aether_view(scene.store(), "Alpha", 801, 2000);
  const std::string log = scene.log();
  EXPECT_EQ(count_occurrences(log, "[METER-AETHER] view -> owner=Alpha total=2800 (base=800 "
                                   "bonus=2000)\n"),
            1u)
      << log;
  EXPECT_EQ(count_occurrences(log, "[METER-AETHER] view"), 2u);
}

} // namespace
} // namespace qnvx::meter
