#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meter/main_actor.h"
#include "meter/party.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;
using testing::record_hit;

RosterMember member(std::string name, std::optional<std::string> class_key = std::nullopt) {
  RosterMember m;
  m.name = std::move(name);
  m.class_key = std::move(class_key);
  return m;
}

constexpr std::uint32_t kMob = 900'001;

// A known player without a nickname that used `skills` distinct skills on the mob.
void unnamed_player(CombatState& s, std::uint32_t id, std::optional<std::string> class_key,
                    std::uint32_t skills) {
  s.known_players.insert(id);
  if (class_key) s.class_by_actor.insert(id, *class_key);
  for (std::uint32_t k = 0; k < skills; ++k)
    record_hit(s, kMob, id, 1000 + k, 1.0);
}

class PartyTest : public testing::StoreTest {
protected:
  std::vector<std::string> roster_keys() {
    return store.with_state([](const CombatState& s) {
      std::vector<std::string> keys;
      for (const auto& [key, entry] : s.party_roster)
        keys.push_back(key);
      std::ranges::sort(keys);
      return keys;
    });
  }
};

TEST_F(PartyTest, APartialRosterAddsToTheRosterAndACompleteOneReplacesIt) {
  merge_party_roster(store, {}, true, 1, "P"); // nothing to merge: the roster stays
  EXPECT_TRUE(lines().empty());

  merge_party_roster(store, {member("Ant", "cleric"), member("Bee")}, false, -1, "P");
  EXPECT_TRUE(has_line(lines(), "[METER-ROSTER] party='P' dungeon=-1 complete=false members=2 "
                                "(was_in_party=false)"));
  merge_party_roster(store, {member("Cat")}, false, -1, "P");
  EXPECT_EQ(roster_keys(), (std::vector<std::string>{"Ant", "Bee", "Cat"}));
  EXPECT_TRUE(has_line(lines(), "[METER-ROSTER] party='P' dungeon=-1 complete=false members=3 "
                                "(was_in_party=true)"));
  merge_party_roster(store, {member("Dog"), member("Eel")}, true, 7, "Q");
  EXPECT_EQ(roster_keys(), (std::vector<std::string>{"Dog", "Eel"}));
  EXPECT_TRUE(has_line(lines(), "[METER-ROSTER] party='Q' dungeon=7 complete=true members=2 "
                                "(was_in_party=true)"));
}

TEST_F(PartyTest, NicknamesOfOneKeyCollideAndNicknamesWithoutAKeyAreDropped) {
  RosterMember second = member(" B ee ", "templar");
  second.combat_power = 54'321;
  second.details = {0x0401'0000'0000'0007, 45, 3100, 0x0401, 2};
  merge_party_roster(store, {member("Bee", "cleric"), second, member("★☆"), member("  ")}, false, 0,
                     "P");
  EXPECT_TRUE(has_line(lines(),
                       R"~([METER-ROSTER] key-merge collisions=["Bee<-Bee(被 B ee 覆盖)"] )~"
                       R"~(dropped_empty_key=["★☆", "  "])~"));
  store.with_state([&](const CombatState& s) {
    ASSERT_EQ(s.party_roster.size(), 1u);
    EXPECT_EQ(s.party_roster.at("Bee"), (RosterEntry{"B ee", "templar", 54'321, second.details}));
  });
}

TEST_F(PartyTest, ATeammateIsANamedRosterMemberOtherThanTheMainActorInAPartyOfTwo) {
  store.with_state([](CombatState& s) {
    s.main_actor_id = 1;
    s.named_players.insert(1, "Me");
    s.named_players.insert(2, "Ｍate"); // the full-width letter keys as M
    s.named_players.insert(3, "Stranger");
  });
  merge_party_roster(store, {member("Me")}, false, 0, "P");
  store.with_state([](const CombatState& s) {
    for (std::uint32_t id : {1, 2, 3, 4})
      EXPECT_FALSE(is_party_member(s, id)) << id; // a roster of one
  });
  merge_party_roster(store, {member("Mate")}, false, 0, "P");
  store.with_state([](const CombatState& s) {
    EXPECT_FALSE(is_party_member(s, 1)); // the main actor
    EXPECT_TRUE(is_party_member(s, 2));
    EXPECT_FALSE(is_party_member(s, 3));
    EXPECT_FALSE(is_party_member(s, 4)); // no nickname
    EXPECT_EQ(roster_lookup_name(s, ""), nullptr);
    EXPECT_EQ(roster_lookup_name(s, " Mate\t")->name, "Mate");
  });
  EXPECT_EQ(player_name_of(store, 2), "Ｍate");
  EXPECT_EQ(player_name_of(store, 4), std::nullopt);
  EXPECT_EQ(list_named_players(store).size(), 3u);
}

TEST_F(PartyTest, AnOpenNameIsBoundToTheOneUnnamedPlayerOfItsClassThatStandsOut) {
  struct Case {
    const char* what;
    std::vector<RosterMember> members; // beside the main actor, a named cleric
    std::vector<std::tuple<std::uint32_t, std::optional<std::string>, std::uint32_t>> unnamed;
    std::vector<std::pair<std::uint32_t, std::string>> bound;
    std::string summary;
  };
  const Case cases[] = {
      // A second open name keeps two clerics within the guard.
      {"clerics with 12 and 4 skills",
       {member("Cle", "cleric"), member("Tem", "templar")},
       {{21, "cleric", 12}, {22, "cleric", 4}},
       {{21, "Cle"}},
       R"~(done binds=2 open_names=2 candidates=2 skipped=["templar:no_candidate"])~"},
      {"clerics with 11 and 4 skills",
       {member("Cle", "cleric"), member("Tem", "templar")},
       {{21, "cleric", 11}, {22, "cleric", 4}},
       {},
       R"~(done binds=1 open_names=2 candidates=2 skipped=["cleric:ambiguous([21, 22])", )~"
       R"~("templar:no_candidate"])~"},
      {"two open names of one class",
       {member("Cle1", "cleric"), member("Cle2", "cleric"), member("Tem", "templar")},
       {{21, "cleric", 3}, {31, "templar", 3}},
       {{31, "Tem"}},
       R"~(done binds=2 open_names=3 candidates=2 skipped=["cleric:multi_open(2)"])~"},
      {"more players fighting than open names",
       {member("Cle", "cleric"), member("Tem", "templar")},
       {{21, "cleric", 3}, {31, "templar", 3}, {41, std::nullopt, 3}},
       {},
       R"~(skip=guard candidates=3 > open=2 open_names=["Cle(Cle)", "Tem(Tem)"] )~"
       R"~(candidate_classes=["cleric", "templar", "-"])~"},
      {"no player of the class",
       {member("Cle", "cleric")},
       {{31, "templar", 3}},
       {},
       R"~(done binds=1 open_names=1 candidates=1 skipped=["cleric:no_candidate"])~"},
      {"a member without a class is never open",
       {member("Nob")},
       {{21, "cleric", 3}},
       {},
       "skip=open_empty roster=2 named=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeterStore fresh(CombatState{}, {});
    fresh.with_state([&](CombatState& s) {
      s.main_actor_id = 1;
      s.named_players.insert(1, "Me");
      s.known_players.insert(1);
      for (const auto& [id, class_key, skills] : c.unnamed)
        unnamed_player(s, id, class_key, skills);
    });
    std::vector<RosterMember> members = c.members;
    members.push_back(member("Me", "cleric")); // named, so not open
    lines();
    merge_party_roster(fresh, members, true, 0, "P");
    const auto logged = lines();
    EXPECT_TRUE(has_line(logged, "[METER-ROSTER-BIND] " + c.summary));
    fresh.with_state([&](const CombatState& s) {
      EXPECT_EQ(s.named_players.size(), 1 + c.bound.size());
      for (const auto& [id, name] : c.bound) {
        const std::string* bound_name = s.named_players.find(id);
        ASSERT_NE(bound_name, nullptr) << id;
        EXPECT_EQ(*bound_name, name);
        EXPECT_TRUE(has_line(logged, fmt::format("[METER-ROSTER] bound actor={} name={} (roster "
                                                 "class-join, unnamed player of their class)",
                                                 id, name)));
      }
    });
  }
}

TEST_F(PartyTest, ANameRecordOfAMemberBindsAndARepeatedSummaryIsLoggedOnce) {
  merge_party_roster(store, {member("Cle", "cleric"), member("Tem", "templar")}, false, 0, "P");
  EXPECT_TRUE(has_line(lines(), "[METER-ROSTER-BIND] done binds=0 open_names=2 candidates=0 "
                                R"~(skipped=["cleric:no_candidate", "templar:no_candidate"])~"));
  store.with_state([](CombatState& s) {
    unnamed_player(s, 21, "cleric", 3);
    bind_roster_actors(s);
    bind_roster_actors(s);
  });
  auto logged = lines();
  const std::string summary =
      R"~([METER-ROSTER-BIND] done binds=1 open_names=2 candidates=1 skipped=["templar:no_candidate"])~";
  EXPECT_EQ(std::ranges::count(logged, summary), 1);

  set_actor_name(store, 31, "Tem"); // a member's name record runs the binding
  logged = lines();
  EXPECT_TRUE(has_line(logged, "[METER-NAME] actor=31 name=Tem (main_id=None)"));
  EXPECT_TRUE(has_line(logged, "[METER-ROSTER-BIND] skip=open_empty roster=2 named=2"));
  store.with_state([](CombatState& s) { bind_roster_actors(s); });
  EXPECT_TRUE(lines().empty());
  merge_party_roster(store, {member("Cle", "cleric")}, false, 0, "P");
  EXPECT_TRUE(has_line(lines(), "[METER-ROSTER-BIND] skip=open_empty roster=2 named=2"));
}

} // namespace
} // namespace qnvx::meter
