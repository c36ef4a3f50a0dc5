#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "meter/combat_state.h"
#include "meter/kill_feed.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

constexpr std::uint64_t kT0 = 1'700'000'000'000;

class KillFeedTest : public testing::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    at(0);
    state([](CombatState& s) { s.main_actor_name = "Me"; });
  }
  void at(std::uint64_t ms) { fake.clock.set_wall_ms(kT0 + ms); }
  std::optional<std::uint32_t> kill(std::optional<std::string> killer = "Me") {
    return record_kill(store, killer, "Victim");
  }
};

TEST_F(KillFeedTest, KillsNoMoreThanSixtySecondsApartMakeAStreak) {
  struct Case {
    std::uint64_t after_ms;
    std::uint32_t second_count;
  };
  for (const Case c : {Case{60'000, 2}, Case{60'001, 1}}) {
    SCOPED_TRACE(c.after_ms);
    (void)break_kill_streak(store);
    at(0);
    EXPECT_EQ(kill(), 1u);
    at(c.after_ms);
    EXPECT_EQ(kill(), c.second_count);
    EXPECT_EQ(current_kill_streak(store).feed.size(), c.second_count);
  }
}

TEST_F(KillFeedTest, OnlyTheMainActorsExactNameCounts) {
  EXPECT_EQ(kill("me"), std::nullopt);
  EXPECT_EQ(kill(" Me"), std::nullopt);
  EXPECT_EQ(kill(std::nullopt), std::nullopt);
  state([](CombatState& s) { s.main_actor_name.reset(); });
  EXPECT_EQ(kill("Me"), std::nullopt);
  state([](const CombatState& s) {
    ASSERT_EQ(s.kill_feed.size(), 4u);
    EXPECT_EQ(s.kill_feed[2], (FeedEntry{std::nullopt, "Victim", kT0 / 1000}));
    EXPECT_EQ(s.streak_count, 0u);
  });
}

TEST_F(KillFeedTest, BothListsKeepTheirLastFiftyKills) {
  for (int n = 1; n <= 51; ++n) {
    at(n * 1'000);
    EXPECT_EQ(kill(), static_cast<std::uint32_t>(n));
  }
  state([](const CombatState& s) {
    EXPECT_EQ(s.kill_feed.size(), kFeedLimit);
    EXPECT_EQ(s.kill_feed.front().at_secs, kT0 / 1000 + 2);
  });
  const KillStreak streak = current_kill_streak(store);
  EXPECT_EQ(streak.count, 51u);
  EXPECT_EQ(streak.feed.size(), 50u);
}

TEST_F(KillFeedTest, ALapseIsNoticedAndABreakHandsTheStreakOverOnce) {
  kill();
  at(30'000);
  kill();
  at(91'000);
  const KillStreak lapsed = current_kill_streak(store);
  EXPECT_TRUE(lapsed.expired);
  EXPECT_EQ(lapsed.count, 0u);

  at(100'000);
  kill();
  at(101'000);
  kill();
  at(500'000); // older than a minute, but not noticed: handed over whole
  const KillStreak ended = break_kill_streak(store);
  EXPECT_EQ(ended.count, 2u);
  EXPECT_EQ(ended.feed.size(), 2u);
  EXPECT_TRUE(
      testing::has_line(lines(), "[KILLSTREAK] broken by death: ended=2 (feed 2 entries taken)"));
  const KillStreak again = break_kill_streak(store);
  EXPECT_EQ(again.count, 0u);
  EXPECT_TRUE(again.feed.empty());
}

TEST_F(KillFeedTest, TiersNameTheStreaksSize) {
  const std::pair<std::uint32_t, std::string_view> cases[] = {
      {0, "single"}, {1, "single"}, {2, "double"},  {3, "triple"},
      {4, "quadra"}, {5, "penta"},  {6, "rampage"}, {4'294'967'295, "rampage"}};
  for (const auto& [count, tier] : cases)
    EXPECT_EQ(streak_tier(count), tier) << count;
}

} // namespace
} // namespace qnvx::meter
