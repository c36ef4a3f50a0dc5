#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/debug_form.h"
#include "capture/capture_store.h"
#include "meter/job_classes.h"
#include "meter/main_actor.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;
using testing::record_hit;

class MainActorTest : public testing::StoreTest {};

TEST(JobClasses, EachClassHasFourJobCodesAndTheGapsHaveNone) {
  const std::pair<std::uint32_t, std::optional<std::string_view>> cases[] = {
      {0, std::nullopt},   {4, std::nullopt},   {5, "gladiator"},     {8, "gladiator"},
      {9, "templar"},      {12, "templar"},     {13, "ranger"},       {16, "ranger"},
      {17, "assassin"},    {20, "assassin"},    {21, "elementalist"}, {24, "elementalist"},
      {25, "sorcerer"},    {28, "sorcerer"},    {29, "cleric"},       {32, "cleric"},
      {33, "chanter"},     {36, "chanter"},     {37, std::nullopt},   {40, std::nullopt},
      {44, std::nullopt},  {45, "fighter"},     {48, "fighter"},      {49, std::nullopt},
      {255, std::nullopt}, {261, std::nullopt}, // 261 would be 5 if it were cut to a byte
  };
  for (const auto& [job, class_key] : cases)
    EXPECT_EQ(class_key_for_job(job), class_key) << job;
}

TEST_F(MainActorTest, AnIdentificationClearsRageStatesOnlyWhenTheIdentityChanges) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> previous_id;
    std::optional<std::string> previous_name;
    std::uint32_t id;
    std::string name;
    bool name_changed;
    bool rage_cleared;
  };
  const Case cases[] = {
      {"first identification", std::nullopt, std::nullopt, 7, "Bee", false, true},
      {"the same id and nickname", 7, "Bee", 7, "Bee", false, false},
      {"the same id, another nickname", 7, "Bee", 7, "Ant", true, true},
      {"another id, the same nickname", 7, "Bee", 8, "Bee", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.with_state([&](CombatState& s) {
      s.main_actor_id = c.previous_id;
      s.main_actor_name = c.previous_name;
      s.rage_states = {{3, {}}, {4, {}}};
      s.summon_owner.insert(c.id, 99);
      s.known_npcs.insert(c.id);
    });
    lines();
    EXPECT_EQ(set_main_actor(store, c.id, c.name), c.name_changed);
    store.with_state([&](const CombatState& s) {
      EXPECT_EQ(s.main_actor_id, c.id);
      EXPECT_EQ(s.main_actor_name, c.name);
      EXPECT_EQ(s.aether_owner, c.name);
      EXPECT_EQ(*s.named_players.find(c.id), c.name);
      EXPECT_TRUE(s.known_players.contains(c.id));
      EXPECT_FALSE(s.summon_owner.contains(c.id) || s.known_npcs.contains(c.id));
      EXPECT_EQ(s.rage_states.empty(), c.rage_cleared);
    });
    const std::string cleared =
        "[METER-RAGE] cleared 2 rage state(s) on identify change id=" + std::to_string(c.id) +
        " name=" + c.name;
    const auto logged = lines();
    EXPECT_TRUE(has_line(logged, fmt::format("[METER] main actor: id={} name={} (prev={})", c.id,
                                             c.name, base::debug_form(c.previous_id))));
    EXPECT_EQ(std::ranges::count(logged, cleared), c.rage_cleared ? 1 : 0);
  }
}

TEST_F(MainActorTest, TheProfileOfTheMainActorSetsJobServerAndClass) {
  set_main_actor_profile(store, 5, true, 30, 1001); // no main actor known yet
  store.with_state([](const CombatState& s) {
    EXPECT_EQ(s.main_job, 30);
    EXPECT_EQ(s.main_server_id, 1001u);
    EXPECT_EQ(*s.class_by_actor.find(5), "cleric");
  });
  EXPECT_TRUE(has_line(
      lines(), R"([METER] main actor meta: id=5 job=Some(30) sid=1001 class=Some("cleric"))"));

  set_main_actor(store, 5, "Bee");
  lines();
  set_main_actor_profile(store, 6, true, 6, 2002); // another character's: ignored entirely
  store.with_state([](const CombatState& s) {
    EXPECT_EQ(s.main_job, 30);
    EXPECT_EQ(s.main_server_id, 1001u);
    EXPECT_FALSE(s.class_by_actor.contains(6));
  });
  EXPECT_TRUE(lines().empty());

  set_main_actor_profile(store, 5, false, 0, 1002); // without a job only the server id
  store.with_state([](const CombatState& s) {
    EXPECT_EQ(s.main_job, 30);
    EXPECT_EQ(s.main_server_id, 1002u);
  });
  EXPECT_TRUE(has_line(lines(), "[METER] main actor meta: id=5 job=None sid=1002 class=None"));
}

TEST_F(MainActorTest, JobFortyHasNoClassSoTheClassKeyFallsBackToTheRecordedOne) {
  EXPECT_EQ(main_actor_class_key(store), std::nullopt);
  set_main_actor_profile(store, 5, true, 30, 1001);
  EXPECT_EQ(main_actor_class_key(store), std::nullopt); // no main actor yet
  set_main_actor(store, 5, "Bee");
  EXPECT_EQ(main_actor_class_key(store), "cleric");

  set_main_actor_profile(store, 5, true, 40, 1001);
  store.with_state([](const CombatState& s) {
    EXPECT_EQ(s.main_job, 40);
    EXPECT_EQ(*s.class_by_actor.find(5), "cleric"); // not written again
  });
  EXPECT_TRUE(has_line(lines(), "[METER] main actor meta: id=5 job=Some(40) sid=1001 class=None"));
  EXPECT_EQ(main_actor_class_key(store), "cleric");
}

TEST_F(MainActorTest, CombatPowerAndTheArchiveRestoreTouchNothingElse) {
  set_main_actor(store, 7, "Bee");
  store.with_state([](CombatState& s) { s.rage_states = {{3, {}}}; });
  set_main_combat_power(store, 123'456);
  restore_main_actor_for_archive(store, 8, "Ant");
  store.with_state([](const CombatState& s) {
    EXPECT_EQ(s.main_combat_power, 123'456u);
    EXPECT_EQ(s.main_actor_id, 8u);
    EXPECT_EQ(s.main_actor_name, "Ant");
    EXPECT_EQ(s.aether_owner, "Bee");
    EXPECT_FALSE(s.named_players.contains(8));
    EXPECT_EQ(s.rage_states.size(), 1u);
  });
  const auto logged = lines();
  EXPECT_TRUE(has_line(logged, "[METER] main combat power: 123456"));
  EXPECT_TRUE(
      has_line(logged, "[METER] restore main actor for archive: id=8 name=Ant (was=Some(7))"));
}

TEST_F(MainActorTest, UnnamedPlayerSkillsCountOnlyHitsOnNonPlayers) {
  store.with_state([](CombatState& s) {
    for (std::uint32_t id : {1, 2, 3, 4})
      s.known_players.insert(id);
    s.named_players.insert(2, "Bee");
    s.summon_owner.insert(3, 1);
    record_hit(s, 500, 1, 10, 1.0); // a mob
    record_hit(s, 500, 1, 11, 1.0);
    record_hit(s, 501, 1, 10, 1.0);
    record_hit(s, 500, 2, 10, 1.0); // named
    record_hit(s, 500, 3, 10, 1.0); // a summon
    record_hit(s, 4, 1, 12, 1.0);   // a player: PvP
    record_hit(s, 500, 9, 10, 1.0); // not a known player
    s.target_skill_stats[500][4];   // an entry without skills
    EXPECT_EQ(unnamed_player_skills(s),
              (std::map<std::uint32_t, std::set<std::uint32_t>>{{1, {10, 11}}, {4, {}}}));
    record_hit(s, 501, 1, 10, 7.5);
    EXPECT_EQ(latest_hit_time(s, 1), 7.5);
    EXPECT_EQ(latest_hit_time(s, 8), std::nullopt);
  });
}

TEST(CandidateChoice, TheFirstStandsOutAloneOrAtThreeTimesTheSecondsScore) {
  struct Case {
    std::vector<ActorCandidate> candidates;
    std::optional<std::uint32_t> chosen;
    std::vector<std::uint32_t> ordered;
  };
  const Case cases[] = {
      {{}, std::nullopt, {}},
      {{{11, 0}}, 11, {11}},
      {{{11, 3}, {12, 9}}, 12, {12, 11}},
      {{{11, 3}, {12, 8}}, std::nullopt, {12, 11}},
      {{{12, 4}, {11, 4}}, std::nullopt, {11, 12}},
      {{{12, 0}, {11, 0}}, 11, {11, 12}}, // 0 >= 3 x 0
      {{{13, 1}, {11, 9}, {12, 3}}, 11, {11, 12, 13}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const CandidateChoice choice = choose_standout(cases[i].candidates);
    EXPECT_EQ(choice.chosen, cases[i].chosen);
    EXPECT_EQ(choice.ordered, cases[i].ordered);
  }
}

constexpr std::uint32_t kMob = 900'001;

// An unnamed cleric that used `skills` distinct skills on the mob, the last at `at_s`.
void unnamed_cleric(CombatState& s, std::uint32_t id, std::uint32_t skills, double at_s) {
  s.known_players.insert(id);
  s.class_by_actor.insert(id, "cleric");
  s.target_skill_stats[kMob][id];
  s.target_hits[kMob].by_actor[id].last_s = at_s;
  for (std::uint32_t k = 0; k < skills; ++k)
    record_hit(s, kMob, id, 1000 + k, at_s);
}

// The main actor 1, "Me", a cleric by the roster, in a party of two and silent for 20 s.
void silent_main(CombatState& s, double now) {
  s.party_roster["Me"].name = "Me";
  s.party_roster["Me"].class_key = "cleric";
  s.party_roster["Mate"].name = "Mate";
  s.party_roster["Mate"].class_key = "templar";
  s.main_actor_id = 1;
  s.main_actor_name = "Me";
  s.named_players.insert(1, "Me");
  s.known_players.insert(1);
  record_hit(s, kMob, 1, 100, now - 20);
}

void forget_nickname(CombatState& s) {
  s.main_actor_name.reset();
  s.named_players.erase(1);
  s.main_job = 30; // cleric
}

TEST_F(MainActorTest, SelfRecoveryAdoptsTheOneUnnamedPlayerOfTheClassThatStandsOut) {
  struct Case {
    const char* what;
    std::function<void(CombatState&, double now)> setup;
    std::optional<std::uint32_t> adopted;
    std::string line; // logged when not empty
  };
  const Case cases[] = {
      {"a roster of one does nothing",
       [](CombatState& s, double now) {
         s.party_roster.erase("Mate");
         unnamed_cleric(s, 11, 3, now);
       },
       std::nullopt, ""},
      {"the nickname's id hit something 15.0 s ago",
       [](CombatState& s, double now) {
         record_hit(s, kMob, 1, 100, now - 15.0);
         unnamed_cleric(s, 11, 3, now);
       },
       std::nullopt, ""},
      {"15.001 s ago is silent",
       [](CombatState& s, double now) {
         record_hit(s, kMob, 1, 100, now - 15.001);
         unnamed_cleric(s, 11, 3, now);
       },
       11,
       "[METER-ROSTER] self-recovery: main Some(1) -> 11 (name=Me job=cleric, silent, no reset)"},
      {"scores 8 and 3",
       [](CombatState& s, double now) {
         unnamed_cleric(s, 11, 3, now);
         unnamed_cleric(s, 12, 8, now);
       },
       std::nullopt,
       "[METER-ROSTER] self-recovery skip=ambiguous name=Me job=cleric players=[12, 11]"},
      {"a cleric of another class and one that hit only players",
       [](CombatState& s, double now) {
         unnamed_cleric(s, 11, 3, now);
         s.class_by_actor.insert(11, "templar");
         s.known_players.insert(12);
         s.class_by_actor.insert(12, "cleric");
         record_hit(s, 1, 12, 1000, now); // the main actor is a player
       },
       std::nullopt, "[METER-ROSTER] self-recovery skip=no_candidate name=Me job=cleric"},
      {"a cleric silent for 16 s",
       [](CombatState& s, double now) { unnamed_cleric(s, 11, 3, now - 16); }, std::nullopt,
       "[METER-ROSTER] self-recovery skip=no_candidate name=Me job=cleric"},
      {"no class in the roster and no job",
       [](CombatState& s, double now) {
         s.party_roster["Me"].class_key.reset();
         unnamed_cleric(s, 11, 3, now);
       },
       std::nullopt, "[METER-ROSTER] self-recovery skip=no_class name=Me in_roster=true"},
      {"the class from the job when the roster has none",
       [](CombatState& s, double now) {
         s.party_roster["Me"].class_key.reset();
         s.main_job = 29;
         unnamed_cleric(s, 11, 3, now);
       },
       11, ""},
      {"without a nickname",
       [](CombatState& s, double now) {
         forget_nickname(s);
         unnamed_cleric(s, 11, 3, now);
       },
       11, "[METER-ROSTER] self-recovery: main Some(1) -> 11 (name= job=cleric, silent, no reset)"},
      {"the current main id chosen again",
       [](CombatState& s, double now) {
         forget_nickname(s);
         s.main_actor_id = 11;
         unnamed_cleric(s, 11, 3, now);
       },
       std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeterStore fresh(CombatState{}, {});
    const double now = now_s();
    const auto before = fresh.with_state([&](CombatState& s) {
      silent_main(s, now);
      c.setup(s, now);
      return std::pair(s.main_actor_id, s.main_actor_name);
    });
    lines();
    EXPECT_EQ(recover_main_actor_identity(fresh), c.adopted);
    const auto logged = lines();
    if (!c.line.empty()) {
      EXPECT_TRUE(has_line(logged, c.line));
    }
    fresh.with_state([&](const CombatState& s) {
      EXPECT_EQ(s.main_actor_id, c.adopted ? c.adopted : before.first);
      EXPECT_EQ(s.main_actor_name, before.second);
      if (!c.adopted) return;
      EXPECT_TRUE(s.known_players.contains(*c.adopted));
      const std::string* name = s.named_players.find(*c.adopted);
      if (before.second) {
        EXPECT_EQ(name ? *name : "", *before.second);
        EXPECT_EQ(s.aether_owner, before.second);
      } else {
        EXPECT_EQ(name, nullptr);
      }
    });
  }
}

TEST_F(MainActorTest, SelfRecoveryMovesTheCaptureStoreOnlyUnderTheGenerationItHadBefore) {
  auto capture = capture::new_capture_store();
  const capture::PublishedCaptureStore published(capture);
  // What recovery adopts and the capture store's main actor after it.
  const auto recover_with_capture_main = [&](std::uint32_t capture_main) {
    {
      std::lock_guard lock(capture->mutex);
      capture->generation = 4;
      capture->main_actor_id = capture_main;
      capture->main_name = "old";
      capture->confirmed = true;
    }
    store.with_state([&](CombatState& s) {
      s = CombatState{};
      silent_main(s, now_s());
      unnamed_cleric(s, 11, 3, now_s());
    });
    const auto adopted = recover_main_actor_identity(store);
    std::lock_guard lock(capture->mutex);
    return "adopted=" + base::debug_form(adopted) +
           " capture_main=" + std::to_string(capture->main_actor_id.value_or(0)) +
           " name=" + capture->main_name.value_or("") +
           " confirmed=" + std::to_string(int(capture->confirmed));
  };
  lines();
  // The capture store still has the old main actor.
  EXPECT_EQ(recover_with_capture_main(1), "adopted=Some(11) capture_main=11 name=Me confirmed=0");
  auto logged = lines();
  EXPECT_TRUE(has_line(logged, "[STORE] inferred-main sync: main Some(1) -> 11 "
                               "(src=self-recovery, name=\"Me\", gen=4, no reset)"));
  EXPECT_TRUE(has_line(
      logged, "[METER-ROSTER] self-recovery → direction store synced to 11 (gen=Some(4))"));
  // It has moved to another one meanwhile.
  EXPECT_EQ(recover_with_capture_main(99), "adopted=Some(11) capture_main=99 name=old confirmed=1");
  EXPECT_TRUE(has_line(lines(), "[STORE] inferred-main sync SKIPPED (src=self-recovery, want=11 "
                                "cur=Some(99) expected_prev=Some(1) gen=4 expected_gen=4)"));
}

} // namespace
} // namespace qnvx::meter
