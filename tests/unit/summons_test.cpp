#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meter/summons.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;

class SummonsTest : public testing::StoreTest {};

template <class Key, class Value> std::vector<Key> keys_of(const BoundedMap<Key, Value>& map) {
  std::vector<Key> keys;
  for (const auto& [key, value] : map)
    keys.push_back(key);
  return keys;
}

TEST_F(SummonsTest, ASummonRecordIsRejectedByTheFirstCheckThatApplies) {
  struct Case {
    const char* what;
    std::function<void(CombatState&)> setup;
    std::string line;
  };
  const Case cases[] = {
      {"an owner that is a mob and a summon",
       [](CombatState& s) {
         s.target_mob_code.insert(10, 2000001);
         s.summon_owner.insert(10, 3);
       },
       "[METER-SUMMON] REJECT summon_id=500 owner=10 (owner is mob)"},
      {"a summon of a summon", [](CombatState& s) { s.summon_owner.insert(10, 3); },
       "[METER-SUMMON] REJECT summon_id=500 owner=10 (owner is summon)"},
      {"a summon id with a nickname", [](CombatState& s) { s.named_players.insert(500, "Bee"); },
       "[METER-SUMMON] REJECT summon_id=500 owner=10 (known player)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeterStore fresh(CombatState{}, {});
    fresh.with_state(c.setup);
    const auto before = list_summon_owners(fresh);
    register_summon(fresh, 10, 500);
    EXPECT_TRUE(has_line(lines(), c.line));
    EXPECT_EQ(list_summon_owners(fresh), before);
    fresh.with_state([](const CombatState& s) { EXPECT_FALSE(s.known_summons.contains(500)); });
  }
}

TEST_F(SummonsTest, ASummonTakesItsLatestOwnerAndLeavesTheKnownPlayers) {
  store.with_state([](CombatState& s) {
    s.main_actor_id = 1;
    s.known_players.insert(500); // learned from its skill codes
  });
  register_summon(store, 10, 500);
  EXPECT_TRUE(
      has_line(lines(), "[METER-SUMMON] register summon_id=500 -> owner=10 (main_id=Some(1))"));
  register_summon(store, 11, 501);
  register_summon(store, 12, 500);
  EXPECT_EQ(list_summon_owners(store),
            (std::unordered_map<std::uint32_t, std::uint32_t>{{500, 12}, {501, 11}}));
  store.with_state([](const CombatState& s) {
    EXPECT_EQ(keys_of(s.summon_owner), (std::vector<std::uint32_t>{501, 500}));
    EXPECT_EQ(keys_of(s.known_summons), (std::vector<std::uint32_t>{501, 500}));
    EXPECT_FALSE(s.known_players.contains(500));
  });
}

TEST_F(SummonsTest, AMobRegistrationTakesAPlayerOutOnceAndKeepsItsPlace) {
  store.with_state([](CombatState& s) { s.known_players.insert(7); });
  unclassify_npc(store, 7, 2000001);
  unclassify_npc(store, 8, 2000003);
  EXPECT_EQ(lines(), (std::vector<std::string>{"[METER-ROSTER] NPC unclassification: entity=7 "
                                               "(mob_code=2000001) removed from known players"}));
  unclassify_npc(store, 7, 2000002);
  EXPECT_TRUE(lines().empty());
  store.with_state([](const CombatState& s) {
    EXPECT_EQ(*s.target_mob_code.find(7), 2000002u);
    EXPECT_EQ(keys_of(s.known_npcs), (std::vector<std::uint32_t>{7, 8}));
    EXPECT_FALSE(s.known_players.contains(7));
  });
}

TEST_F(SummonsTest, ThePlayersAreTheMainActorAndTheNamedEntitiesWithoutAMobCode) {
  store.with_state([](CombatState& s) {
    s.main_actor_id = 1; // without a nickname
    s.named_players.insert(2, "Bee");
    s.named_players.insert(3, "Boss");
    s.target_mob_code.insert(3, 2000895);
  });
  EXPECT_TRUE(is_player_entity(store, 1));
  EXPECT_TRUE(is_player_entity(store, 2));
  EXPECT_FALSE(is_player_entity(store, 3));
  EXPECT_FALSE(is_player_entity(store, 4));
}

TEST_F(SummonsTest, HealingAddsUpPerActor) {
  add_healing_amount(store, 5, 300);
  add_healing_amount(store, 5, 200);
  store.with_state([](const CombatState& s) { EXPECT_EQ(*s.healing_by_actor.find(5), 500u); });
}

} // namespace
} // namespace qnvx::meter
