#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meter/combat_state.h"
#include "meter/party.h"
#include "meter/permanent_buffs.h"
#include "meter/pvp_list.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;

constexpr std::uint64_t kT0 = 1'700'000'000'000;
constexpr std::uint32_t kMain = 7;

class PvpListTest : public testing::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    fake.clock.set_wall_ms(kT0);
    state([](CombatState& s) { s.main_actor_id = kMain; });
  }
  // A player who exchanged damage with the main actor, in contact `contact_ago` ms ago.
  void opponent(std::uint32_t id, std::optional<std::string> name, std::uint64_t taken,
                std::uint64_t mine, std::uint64_t contact_ago = 0) {
    state([&](CombatState& s) {
      if (name)
        s.named_players.insert(id, *name);
      else
        s.known_players.insert(id);
      if (taken) s.pvp_damage.entry(kMain)[id] = taken;
      if (mine) s.pvp_damage.entry(id)[kMain] = mine;
      s.pvp_last_contact_ms.insert(id, kT0 - contact_ago);
    });
  }
  void hp(std::uint32_t id, std::uint64_t current, std::uint64_t maximum) {
    state([&](CombatState& s) { s.player_hp.insert(id, {current, maximum}); });
  }
  std::vector<std::uint32_t> listed() {
    std::vector<std::uint32_t> ids;
    for (const PvpPlayerEntry& e : build_pvp_list(store))
      ids.push_back(e.actor_id);
    return ids;
  }
};

TEST_F(PvpListTest, NothingIsListedWithoutAMainActorOrWithThePvpDataOff) {
  opponent(50, "Rival", 10, 10);
  state([](CombatState& s) { s.main_actor_id.reset(); });
  EXPECT_TRUE(listed().empty());
  state([](CombatState& s) {
    s.main_actor_id = kMain;
    s.pvp_data_enabled = false;
  });
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(PvpListTest, ListedAreLivingPlayersOutsideThePartyWhoExchangedDamageLately) {
  opponent(50, "Only hit me", 30, 0);
  opponent(51, "Only hit by me", 0, 30);
  opponent(52, "Nobody's damage", 0, 0);
  opponent(53, "Contact 5000 ms ago", 1, 1, 5'000);
  opponent(54, "Contact 5001 ms ago", 1, 1, 5'001);
  opponent(55, "Dead", 1, 1);
  opponent(56, "Mate", 1, 1);
  opponent(57, "Named monster", 1, 1);
  opponent(58, "Named monster, known player", 1, 1);
  opponent(59, std::nullopt, 1, 1);
  state([](CombatState& s) {
    s.dead_player_ms.insert(55, kT0);
    s.target_mob_code.insert(57, 2'000'000);
    s.target_mob_code.insert(58, 2'000'000);
    s.known_players.insert(58);
  });
  RosterMember me, mate;
  me.name = "Me";
  mate.name = "Mate";
  merge_party_roster(store, {me, mate}, true, 1, "P");
  hp(kMain, 100, 100); // the main actor's own hit points list him not

  const std::vector<PvpPlayerEntry> entries = build_pvp_list(store);
  std::vector<std::uint32_t> ids;
  for (const PvpPlayerEntry& e : entries)
    ids.push_back(e.actor_id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{59, 53, 58, 51, 50})); // all hpMax 0: by name
  EXPECT_EQ(entries.front().name, "#59");
  const PvpPlayerEntry& only_hit_me = entries[4];
  EXPECT_EQ(std::pair(only_hit_me.taken, only_hit_me.my_damage),
            (std::pair<std::uint64_t, std::uint64_t>(30, 0)));
  EXPECT_TRUE(has_line(lines(), "[PVP] 列表 5 人 | 血表 1 | 打我 8 | 我打 8 | 死亡锁定 1 | "
                                "main=Some(7) | build=pvp25-2026-11-20"));
  build_pvp_list(store);
  EXPECT_EQ(lines(), std::vector<std::string>{}) << "the same count is logged once";
}

TEST_F(PvpListTest, TheLowestShareOfHitPointsComesFirstAndAnUnknownMaximumLast) {
  constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
  struct Player {
    std::uint32_t id;
    const char* name;
    std::uint64_t current, maximum;
  };
  const Player players[] = {
      {50, "no maximum", 0, 0},          {51, "half", 500, 1'000}, {52, "a quarter", 250, 1'000},
      {53, "full and huge", kTop, kTop}, {54, "B", 100, 200},      {55, "A", 100, 200},
      {56, "\xc3\xa9", 100, 200}, // é: its bytes sort after every ASCII name
  };
  for (const Player& p : players) {
    opponent(p.id, p.name, 1, 1);
    hp(p.id, p.current, p.maximum);
  }
  EXPECT_EQ(listed(), (std::vector<std::uint32_t>{52, 55, 54, 51, 56, 53, 50}));
}

TEST_F(PvpListTest, TheCurrentTargetIsTheOneTheMainActorHitLast) {
  for (std::uint32_t id : {50, 51, 52}) {
    opponent(id, "P" + std::to_string(id), 1, 1);
    hp(id, 100, 100); // the built order is the hit-point table's
  }
  EXPECT_FALSE(pvp_target_status(store)) << "no hit by the main actor: no target";
  state([](CombatState& s) {
    s.pvp_last_hit_by_main_ms.insert(50, kT0 - 10);
    s.pvp_last_hit_by_main_ms.insert(51, kT0 - 5);
    s.pvp_last_hit_by_main_ms.insert(52, kT0 - 5);
  });
  const std::optional<PvpPlayerEntry> target = pvp_target_status(store);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->actor_id, 51u); // ties keep the first in built order
  EXPECT_TRUE(has_line(lines(), "[PVP] 当前目标切换 id=51 name=P51 (列表 3 人)"));
  std::size_t marked = 0;
  for (const PvpPlayerEntry& e : build_pvp_list(store))
    marked += e.current_target ? 1 : 0;
  EXPECT_EQ(marked, 1u);
}

TEST_F(PvpListTest, EachPlayerCarriesTheBuffsHeHasOnHimself) {
  opponent(50, "Rival", 1, 1);
  state([](CombatState& s) {
    s.buff_intervals[{50, 50, 1'001}] = {{kT0 - 1'000, kT0 + 4'000}};
    s.buff_intervals[{50, 50, 1'002}] = {{kT0 - 9'000, kT0 - 1}}; // ended
    s.buff_intervals[{50, 8, 1'003}] = {{kT0, kT0 + 4'000}};      // cast by another
  });
  add_permanent_buff(store, 50, 50, 1'004);
  const std::vector<PvpPlayerEntry> entries = build_pvp_list(store);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].buffs, (std::vector<PvpBuffTimer>{{1'001, 4'000}, {1'004, kNoEnd}}));
}

TEST_F(PvpListTest, TheScoreboardListsThePlayersWithANickname) {
  state([](CombatState& s) {
    s.named_players.insert(50, "Rival");
    s.pvp_scores.insert(50, {2, 1, 900, 3});
    s.pvp_scores.insert(51, {1, 0, 10, 0});
  });
  EXPECT_EQ(pvp_scoreboard(store),
            (std::vector<std::pair<std::string, PvpScoreLine>>{{"Rival", {2, 1, 900, 3}}}));
}

} // namespace
} // namespace qnvx::meter
