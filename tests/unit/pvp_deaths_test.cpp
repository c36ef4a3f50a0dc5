#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "meter/combat_state.h"
#include "meter/party.h"
#include "meter/pvp_deaths.h"
#include "meter/pvp_fights.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;

constexpr std::uint64_t kT0 = 1'700'000'000'000;
constexpr std::uint32_t kMain = 7;
constexpr std::uint32_t kVictim = 50;
constexpr std::uint32_t kOther = 51;
constexpr std::uint32_t kThird = 52;

class PvpDeathsTest : public testing::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    fake.clock.set_wall_ms(kT0);
    state([](CombatState& s) {
      s.main_actor_id = kMain;
      s.main_actor_name = "Me";
      for (const auto& [id, name] :
           {std::pair{kVictim, "Victim"}, std::pair{kOther, "Other"}, std::pair{kThird, "Third"}})
        s.named_players.insert(id, name);
    });
  }
  // `attacker` did `damage` to the victim and, when `last`, hit him last.
  void hit(std::uint32_t attacker, std::uint64_t damage, bool last = false) {
    state([&](CombatState& s) {
      s.pvp_damage.entry(kVictim)[attacker] += damage;
      if (last) s.last_attacker.insert(kVictim, attacker);
    });
  }
  PvpScoreLine score(std::uint32_t id) {
    return state([&](const CombatState& s) {
      const PvpScoreLine* line = s.pvp_scores.find(id);
      return line ? *line : PvpScoreLine{};
    });
  }
};

TEST_F(PvpDeathsTest, TheKillerGetsAKillTheOthersAnAssistAndEveryoneTheirDamage) {
  hit(kMain, 700);
  hit(kOther, 200);
  hit(kThird, 100);
  hit(kMain, 0, true);
  state([](CombatState& s) {
    PvpOpponent& entry = s.pvp_opponents.entry(kVictim);
    entry.statistics[kMain][1].total_damage = 700;
    s.pvp_damage.entry(kMain)[kVictim] = 40; // the victim as an attacker
    s.pvp_last_contact_ms.insert(kVictim, kT0);
    s.pvp_last_hit_by_main_ms.insert(kVictim, kT0);
  });
  EXPECT_EQ(record_pvp_death(store, kVictim), (PvpDeath{true, "Me"}));
  EXPECT_EQ(score(kMain), (PvpScoreLine{1, 0, 700, 0}));
  EXPECT_EQ(score(kOther), (PvpScoreLine{0, 1, 200, 0}));
  EXPECT_EQ(score(kThird), (PvpScoreLine{0, 1, 100, 0}));
  EXPECT_EQ(score(kVictim), (PvpScoreLine{0, 0, 0, 1}));
  state([](const CombatState& s) {
    EXPECT_FALSE(s.pvp_damage.contains(kVictim));
    EXPECT_FALSE(s.pvp_damage.find(kMain)->contains(kVictim));
    EXPECT_FALSE(s.last_attacker.contains(kVictim));
    EXPECT_FALSE(s.pvp_last_contact_ms.contains(kVictim));
    EXPECT_FALSE(s.pvp_last_hit_by_main_ms.contains(kVictim));
    ASSERT_EQ(s.finished_pvp_fights.size(), 1u);
    EXPECT_TRUE(s.finished_pvp_fights.front().killer_is_me);
    EXPECT_EQ(s.finished_pvp_fights.front().created_at_ms, kT0);
  });
}

TEST_F(PvpDeathsTest, WhoseDeathCounts) {
  struct Case {
    const char* name;
    std::uint32_t victim;
    std::optional<std::uint32_t> killer;
    PvpDeath death;
    bool monster = false, party_member = false;
  };
  const Case cases[] = {
      {"no last attacker: no kill, an assist for every attacker",
       kVictim,
       std::nullopt,
       {true, std::nullopt}},
      {"the killer without a name", kVictim, 60, {true, std::nullopt}},
      {"the main actor's own death", kMain, kOther, {true, "Other"}},
      {"a monster with a nickname", kVictim, kOther, {false, std::nullopt}, true},
      {"a party member", kVictim, kOther, {false, std::nullopt}, false, true},
      {"an entity without a nickname", 61, kOther, {false, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state([&](CombatState& s) {
      s.pvp_scores.clear();
      s.target_mob_code.clear();
      s.party_roster.clear();
      s.dead_set.clear();
      s.pvp_damage.entry(c.victim)[kThird] = 10;
      if (c.killer) {
        s.last_attacker.insert(c.victim, *c.killer);
        s.pvp_damage.entry(c.victim)[*c.killer] = 20;
      }
      if (c.monster) s.target_mob_code.insert(c.victim, 2'000'000);
    });
    if (c.party_member) {
      RosterMember victim, mate;
      victim.name = "Victim";
      mate.name = "Mate";
      merge_party_roster(store, {victim, mate}, true, 1, "P");
    }
    EXPECT_EQ(record_pvp_death(store, c.victim), c.death);
    EXPECT_EQ(score(c.victim).deaths, c.death.counted ? 1u : 0u);
    if (!c.death.counted) continue;
    EXPECT_EQ(score(kThird), (PvpScoreLine{0, 1, 10, 0}));
    if (c.killer) {
      EXPECT_EQ(score(*c.killer), (PvpScoreLine{c.death.killer ? 1u : 0u, 0, 20, 0}))
          << "a valid killer gets no assist";
    }
  }
  state([](const CombatState& s) {
    EXPECT_EQ(s.finished_pvp_fights.size(), 0u) << "no fight without my damage, none for my death";
  });
}

TEST_F(PvpDeathsTest, ADeathCountsOnceUntilTheEntityIsSeenAlive) {
  EXPECT_TRUE(record_pvp_death(store, kVictim).counted);
  EXPECT_FALSE(record_pvp_death(store, kVictim).counted);
  EXPECT_EQ(score(kVictim).deaths, 1u);
  clear_dead_mark(store, kVictim);
  EXPECT_TRUE(record_pvp_death(store, kVictim).counted);
  EXPECT_EQ(score(kVictim).deaths, 2u);
}

TEST_F(PvpDeathsTest, AFinishedFightNeedsTheMainActorsDamageAndThe33rdPushesTheOldestOut) {
  for (std::uint32_t n = 0; n < kFinishedFightLimit + 1; ++n) {
    const std::uint32_t id = 1'000 + n;
    state([&](CombatState& s) {
      s.named_players.insert(id, "P" + std::to_string(id));
      PvpOpponent& entry = s.pvp_opponents.entry(id);
      entry.statistics[kMain][1].total_damage = 5;
      entry.first_hit_s = 20;
      entry.last_hit_s = 10; // a clock step: the duration is 0
    });
    record_pvp_death(store, id);
  }
  EXPECT_TRUE(has_line(lines(), "[PVP-REC] 击杀成档 id=1000 name=Some(\"P1000\") job=None "
                                "我的伤害=5 技能数=1 时长=0.0s killer_is_me=false"));
  const std::vector<PvpFight> fights = take_pvp_fights(store);
  ASSERT_EQ(fights.size(), kFinishedFightLimit);
  EXPECT_EQ(fights.front().opponent_id, 1'001u);
  EXPECT_TRUE(take_pvp_fights(store).empty());

  // Damage by teammates alone files nothing, and the opponent's entry goes all the same.
  state([](CombatState& s) {
    s.pvp_opponents.entry(kVictim).statistics[kOther][1].total_damage = 9;
  });
  record_pvp_death(store, kVictim);
  EXPECT_TRUE(take_pvp_fights(store).empty());
  state([](const CombatState& s) { EXPECT_FALSE(s.pvp_opponents.contains(kVictim)); });
}

TEST_F(PvpDeathsTest, DamageTakenAddsUp) {
  add_damage_taken(store, kVictim, 600);
  add_damage_taken(store, kVictim, 400);
  EXPECT_EQ(state([](const CombatState& s) { return *s.damage_taken_by_player.find(kVictim); }),
            1'000u);
}

} // namespace
} // namespace qnvx::meter
