#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "meter/combat_state.h"
#include "meter/pvp_hits.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kMain = 100;
constexpr std::uint32_t kRival = 200;
constexpr std::uint32_t kOther = 201;
constexpr std::uint32_t kMate = 300;
constexpr std::uint64_t kNowMs = 1'700'000'000'000;

struct Pvp {
  testing::FakePlatform fake;
  CombatState s;

  explicit Pvp(std::optional<std::uint32_t> main = kMain) {
    fake.clock.set_wall_ms(kNowMs);
    s.main_actor_id = main;
  }
  bool booked(std::uint32_t attacker, std::uint32_t victim) const {
    const auto* by_attacker = s.pvp_damage.find(victim);
    return by_attacker && by_attacker->contains(attacker);
  }
};

TEST(PvpHits, DeadPlayersStopHitsExceptTheMainActorsOwnDeath) {
  struct Case {
    const char* name;
    std::uint32_t attacker, victim;
    std::uint32_t dead;
    bool booked;
  };
  const Case cases[] = {
      {"a dead player hits the main actor", kRival, kMain, kRival, false},
      {"the main actor hits a dead player", kMain, kRival, kRival, false},
      {"the dead main actor hits a player", kMain, kRival, kMain, true},
      {"a player hits the dead main actor", kRival, kMain, kMain, true},
      {"someone else is dead", kMain, kRival, kOther, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pvp pvp;
    pvp.s.dead_player_ms.insert(c.dead, kNowMs - 1000);
    record_pvp_hit(pvp.s, c.attacker, c.victim, 40);
    EXPECT_EQ(pvp.booked(c.attacker, c.victim), c.booked);
    EXPECT_EQ(pvp.s.last_attacker.contains(c.victim), c.booked);
  }
}

TEST(PvpHits, DamageSumsPerVictimAndAttackerAndNobodyHitsThemselves) {
  Pvp pvp;
  record_pvp_hit(pvp.s, kMain, kRival, 40);
  record_pvp_hit(pvp.s, kMain, kRival, 60);
  record_pvp_hit(pvp.s, kOther, kRival, 5);
  record_pvp_hit(pvp.s, kRival, kRival, 7);
  EXPECT_EQ(*pvp.s.pvp_damage.find(kRival),
            (std::unordered_map<std::uint32_t, std::uint64_t>{{kMain, 100}, {kOther, 5}}));
  EXPECT_EQ(*pvp.s.last_attacker.find(kRival), kOther);
  EXPECT_EQ(pvp.s.pvp_damage.size(), 1u);
}

TEST(PvpHits, TeammatesAreNeverBooked) {
  Pvp pvp;
  pvp.s.named_players.insert(kMate, "Mate");
  pvp.s.party_roster["Me"] = {"Me", std::nullopt, 0, {}};
  pvp.s.party_roster["Mate"] = {"Mate", std::nullopt, 0, {}};
  record_pvp_hit(pvp.s, kMain, kMate, 40);
  record_pvp_hit(pvp.s, kMate, kMain, 40);
  EXPECT_TRUE(pvp.s.pvp_damage.empty());
  EXPECT_TRUE(pvp.s.pvp_last_contact_ms.empty());
}

TEST(PvpHits, ContactTimesAreKeptOnlyForTheMainActorsHitsEitherWay) {
  Pvp pvp;
  record_pvp_hit(pvp.s, kMain, kRival, 1);
  pvp.fake.clock.set_wall_ms(kNowMs + 3000);
  record_pvp_hit(pvp.s, kOther, kMain, 1);
  record_pvp_hit(pvp.s, kRival, kMain, 1);
  record_pvp_hit(pvp.s, kOther, kRival, 1); // between two others: no contact
  EXPECT_EQ(plain_copy(pvp.s.pvp_last_contact_ms),
            (std::unordered_map<std::uint32_t, std::uint64_t>{{kRival, kNowMs + 3000},
                                                              {kOther, kNowMs + 3000}}));
  EXPECT_EQ(plain_copy(pvp.s.pvp_last_hit_by_main_ms),
            (std::unordered_map<std::uint32_t, std::uint64_t>{{kRival, kNowMs}}));

  Pvp unknown_main(std::nullopt);
  record_pvp_hit(unknown_main.s, kRival, kOther, 9);
  EXPECT_TRUE(unknown_main.booked(kRival, kOther));
  EXPECT_TRUE(unknown_main.s.pvp_last_contact_ms.empty());
  EXPECT_TRUE(unknown_main.s.pvp_last_hit_by_main_ms.empty());
}

TEST(PvpHits, AnOpponentKeepsItsFirstHitAndMovesItsLastHit) {
  Pvp pvp;
  const double now_s = 1'700'000'000.0;
  update_pvp_opponent(pvp.s, kRival, 11020000, 300, {{"CRITICAL", 1}}, now_s);
  pvp.fake.clock.set_wall_ms(kNowMs + 5000);
  update_pvp_opponent(pvp.s, kRival, 11020000, 100, {{"BACK", 1}}, now_s + 5);
  const PvpOpponent* rival = pvp.s.pvp_opponents.find(kRival);
  ASSERT_TRUE(rival);
  EXPECT_EQ(rival->first_hit_s, now_s);
  EXPECT_EQ(rival->last_hit_s, now_s + 5);
  EXPECT_EQ(rival->statistics.at(kMain).at(11020000),
            (SkillStats{2, 400, 100, 300, {{"BACK", 1}, {"CRITICAL", 1}}}));
  EXPECT_EQ(pvp.s.last_pvp_ms, kNowMs + 5000);

  update_pvp_opponent(pvp.s, kRival, 11020000, 1, {}, now_s - 2); // an earlier clock reading
  EXPECT_EQ(rival->first_hit_s, now_s - 2);
  EXPECT_EQ(rival->last_hit_s, now_s + 5);
}

TEST(PvpHits, TheSixtyFirstOpponentEvictsTheFirstMetEvenIfJustHit) {
  Pvp pvp;
  for (std::uint32_t opponent = 1; opponent <= 60; ++opponent)
    update_pvp_opponent(pvp.s, opponent, 1, 1, {}, 1.0);
  update_pvp_opponent(pvp.s, 1, 1, 1, {}, 2.0); // hit again: keeps its place
  update_pvp_opponent(pvp.s, 61, 1, 1, {}, 3.0);
  EXPECT_EQ(pvp.s.pvp_opponents.size(), 60u);
  EXPECT_FALSE(pvp.s.pvp_opponents.contains(1));
  EXPECT_TRUE(pvp.s.pvp_opponents.contains(2));
  EXPECT_EQ(std::prev(pvp.s.pvp_opponents.end())->first, 61u);
}

} // namespace
} // namespace qnvx::meter
