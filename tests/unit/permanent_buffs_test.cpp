#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "meter/buff_tracker.h"
#include "meter/combat_state.h"
#include "meter/permanent_buffs.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;

constexpr std::uint64_t kT0 = 1'700'000'000'000;
constexpr std::uint32_t kRage = 19'130'001; // resource-driven: short code 1913
constexpr std::uint32_t kPlain = 12'000'100;

class PermanentBuffsTest : public testing::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    at(0);
  }
  void at(std::uint64_t ms) { fake.clock.set_wall_ms(kT0 + ms); }
  std::size_t permanent_count() {
    return state([](const CombatState& s) { return s.permanent_buffs.size(); });
  }
  bool held(const BuffKey& key) {
    return state([&](const CombatState& s) { return s.permanent_buffs.contains(key); });
  }
};

TEST_F(PermanentBuffsTest, ShortCodesAreTheFirstFourDigits) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {19'130'001, 1913}, {1913, 1913}, {12'345, 1234},
      {9'999, 9999},      {7, 7},       {4'294'967'295, 4294}};
  for (const auto& [code, short_code] : cases)
    EXPECT_EQ(buff_short_code(code), short_code) << code;
}

TEST_F(PermanentBuffsTest, APermanentBuffIsOpenAndIgnoredWhereTimedIntervalsExist) {
  EXPECT_EQ(add_permanent_buff(store, 1, 2, kPlain),
            (BuffEvent{1, 2, kPlain, kT0, kNoEnd, true, 1, true}));
  EXPECT_TRUE(
      has_line(lines(), "[METER-BUFF] buff permanent added target=1 actor=2 skill=12000100"));
  at(50);
  EXPECT_EQ(add_permanent_buff(store, 1, 2, kPlain)->last_start_ms, kT0 + 50);
  EXPECT_TRUE(
      has_line(lines(), "[METER-BUFF] buff permanent refreshed target=1 actor=2 skill=12000100"));

  track_buff_interval(store, {3, 4, kPlain, 5'000, true, {}});
  EXPECT_EQ(add_permanent_buff(store, 3, 4, kPlain), std::nullopt);
  EXPECT_FALSE(held({3, 4, kPlain}));
  EXPECT_EQ(permanent_count(), 1u);
}

TEST_F(PermanentBuffsTest, The513thBuffEvictsTheOldest) {
  for (std::uint32_t n = 0; n < kPermanentBuffLimit; ++n) {
    at(n);
    add_permanent_buff(store, 1, 2, 100 + n);
  }
  at(1'000);
  add_permanent_buff(store, 1, 2, 100); // refreshed: the oldest is now the second
  at(1'001);
  add_permanent_buff(store, 1, 2, 99);
  EXPECT_EQ(permanent_count(), kPermanentBuffLimit);
  EXPECT_TRUE(held({1, 2, 99}));
  EXPECT_TRUE(held({1, 2, 100}));
  EXPECT_FALSE(held({1, 2, 101}));
}

TEST_F(PermanentBuffsTest, ABatchRemovalSparesAResourceDrivenBuffForTenMinutes) {
  struct Case {
    std::uint64_t age;
    bool ended;
  };
  for (const Case c : {Case{599'999, false}, Case{600'000, true}}) {
    SCOPED_TRACE(c.age);
    at(0);
    add_permanent_buff(store, 7, 7, kRage);
    add_permanent_buff(store, 8, 7, kPlain); // cast by 7 on another
    add_permanent_buff(store, 8, 9, kPlain); // nothing to do with 7
    const std::vector<BuffEvent> ended = remove_permanent_buffs(store, 7, kT0 + c.age);
    std::vector<BuffEvent> expected{{8, 7, kPlain, kT0 + c.age, kT0 + c.age, false, 1, true}};
    if (c.ended) expected.push_back({7, 7, kRage, kT0, kT0 + c.age, false, 1, true});
    EXPECT_EQ(ended.size(), expected.size());
    for (const BuffEvent& e : expected)
      EXPECT_NE(std::ranges::find(ended, e), ended.end()) << e.target_id << " " << e.skill_code;
    EXPECT_EQ(held({7, 7, kRage}), !c.ended);
    EXPECT_TRUE(held({8, 9, kPlain}));
  }
}

TEST_F(PermanentBuffsTest, ADeathEndsOnlyResourceDrivenBuffs) {
  add_permanent_buff(store, 7, 7, kRage);
  add_permanent_buff(store, 5, 7, kRage);
  add_permanent_buff(store, 7, 7, kPlain);
  const std::vector<BuffEvent> ended = end_permanent_buffs_on_death(store, 7, kT0 + 10);
  EXPECT_EQ(ended.size(), 2u);
  EXPECT_TRUE(held({7, 7, kPlain}));
  EXPECT_TRUE(has_line(lines(), "[METER-BUFF] permanent ended by death: target=5 actor=7 "
                                "skill=19130001"));
}

TEST_F(PermanentBuffsTest, TheSecondZeroAfterARageEndsTheActorsResourceDrivenBuffs) {
  using Outcome = RageUpdate::Outcome;
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> readings;
    Outcome last;
    std::size_t ended;
  };
  const Case cases[] = {
      {"40, 0, 0", {{40, {}}, {0, {}}, {0, {}}}, Outcome::ended, 1},
      {"0, 0, 0: never above zero", {{0, {}}, {0, {}}, {0, {}}}, Outcome::unchanged, 0},
      {"40, 0, 5, 0", {{40, {}}, {0, {}}, {5, {}}, {0, {}}}, Outcome::unchanged, 0},
      {"120 above its maximum", {{120, 100}}, Outcome::discarded, 0},
      {"120 without a maximum", {{120, {}}}, Outcome::unchanged, 0},
      {"120 with a maximum of 0", {{120, 0}}, Outcome::unchanged, 0},
      {"below zero", {{-1, {}}}, Outcome::discarded, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state([](CombatState& s) {
      s.rage_states.clear();
      s.permanent_buffs.clear();
    });
    add_permanent_buff(store, 7, 7, kRage);
    RageUpdate update;
    for (const auto& [rage, max] : c.readings)
      update = update_rage_state(store, 7, rage, max);
    EXPECT_EQ(update.outcome, c.last);
    EXPECT_EQ(update.ended.size(), c.ended);
    EXPECT_EQ(held({7, 7, kRage}), c.ended == 0);
  }
  EXPECT_TRUE(has_line(lines(), "[METER-RAGE] discarded actor=7 rage=120 max=Some(100) upper=100"));
}

TEST_F(PermanentBuffsTest, TheBuffRowsAreTheMainActorsAndTheTargetsRecentOnes) {
  EXPECT_EQ(buff_snapshot_rows(store).target, 0u);
  EXPECT_TRUE(buff_snapshot_rows(store).rows.empty());
  track_buff_interval(store, {7, 3, 1'001, 1'000, true, {}});  // on the main actor
  track_buff_interval(store, {50, 7, 1'002, 1'000, true, {}}); // on the target
  track_buff_interval(store, {60, 7, 1'003, 1'000, true, {}}); // on someone else
  add_permanent_buff(store, 50, 50, kPlain);
  state([](CombatState& s) {
    s.main_actor_id = 7;
    s.last_target = 60;
    s.last_target_by_main = 50;
  });
  struct Case {
    std::uint64_t at;
    std::size_t timed;
    bool active;
  };
  for (const Case c : {Case{500, 2, true}, Case{10'999, 2, false}, Case{11'000, 0, false}}) {
    SCOPED_TRACE(c.at);
    at(c.at);
    const BuffRows rows = buff_snapshot_rows(store);
    EXPECT_EQ(rows.main_actor, 7u);
    EXPECT_EQ(rows.target, 50u);
    ASSERT_EQ(rows.rows.size(), c.timed + 1);
    for (std::size_t i = 0; i < c.timed; ++i) {
      EXPECT_EQ(rows.rows[i].active, c.active);
      EXPECT_EQ(rows.rows[i].last_end_ms, kT0 + 1'000);
      EXPECT_FALSE(rows.rows[i].permanent);
    }
    EXPECT_EQ(rows.rows.back(), (BuffEvent{50, 50, kPlain, kT0, kNoEnd, true, 1, true}));
  }
}

} // namespace
} // namespace qnvx::meter
