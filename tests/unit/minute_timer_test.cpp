#include <gtest/gtest.h>

#include "meter/combat_state.h"
#include "meter/minute_timer.h"
#include "meter_world.h"

namespace qnvx::meter {
namespace {

using namespace std::chrono_literals;

// Times just before 2^31 Unix seconds (January 2038), where Unix seconds as a double lose a
// bit of precision past the next power of two: in seconds, 300 s from this arming came out
// shorter than 300, and this first hit's deadline plus 60 came out below the same hit 60 s
// later, which was then dropped.
constexpr std::uint64_t kShortWaitArmingMs = 2'147'483'348'002;
constexpr std::uint64_t kDeadlineHitMs = 2'147'483'588'004;

struct MinuteTest {
  testing::FakePlatform fake;
  MeterStore store{CombatState{}, ReferenceTables{}};

  explicit MinuteTest(std::uint64_t start_ms = kDeadlineHitMs) { fake.clock.set_wall_ms(start_ms); }
  MinuteTimerState state() { return minute_timer_view(minute_timer_state(store)); }
  std::uint64_t counted() const { return store.records_counted.load(); }
};

TEST(MinuteTimer, AnArmedTestWithoutAHitIsVoidedAtThreeHundredSecondsNotBefore) {
  MinuteTest t(kShortWaitArmingMs);
  EXPECT_EQ(arm_minute_timer(t.store), kShortWaitArmingMs);
  EXPECT_EQ(t.state(), MinuteTimerState{"armed"});
  t.fake.clock.advance(299'900ms);
  EXPECT_FALSE(expire_minute_readiness(t.store, 300'000));
  EXPECT_EQ(t.state(), MinuteTimerState{"armed"});
  t.fake.clock.advance(100ms);
  EXPECT_TRUE(expire_minute_readiness(t.store, 300'000));
  EXPECT_EQ(t.state(), MinuteTimerState{"idle"});
  EXPECT_FALSE(expire_minute_readiness(t.store, 300'000)) << "voided once";
}

TEST(MinuteTimer, AClockSteppedBackBehindTheArmingVoidsNothing) {
  MinuteTest t;
  (void)arm_minute_timer(t.store);
  t.fake.clock.set_wall_ms(kDeadlineHitMs - 1'000'000);
  EXPECT_FALSE(expire_minute_readiness(t.store, 300'000));
  EXPECT_EQ(t.state(), MinuteTimerState{"armed"});
}

// The hit on the deadline itself still counts, and the state there is already "done".
TEST(MinuteTimer, TheFirstHitStartsSixtySecondsThatIncludeTheDeadline) {
  MinuteTest t(kDeadlineHitMs - 5'000);
  (void)arm_minute_timer(t.store);
  t.fake.clock.advance(5s);
  testing::hit(t.store, 900, 7, 100);
  EXPECT_EQ(t.counted(), 1u);
  EXPECT_EQ(t.state(), (MinuteTimerState{"run", 60'000}));
  t.fake.clock.advance(59'999ms);
  EXPECT_EQ(t.state(), (MinuteTimerState{"run", 1}));
  t.fake.clock.advance(1ms);
  EXPECT_EQ(t.state(), MinuteTimerState{"done"});
  testing::hit(t.store, 900, 7, 200);
  EXPECT_EQ(t.counted(), 2u) << "the hit at the deadline counts";
  t.fake.clock.advance(1ms);
  testing::hit(t.store, 900, 7, 400);
  EXPECT_EQ(t.counted(), 2u) << "the one after it does not";
  EXPECT_EQ(t.store.intake_counters.minute_dropped.load(), 1u);
  EXPECT_FALSE(expire_minute_readiness(t.store, 0)) << "a started test is not voided";
  EXPECT_EQ(t.state(), MinuteTimerState{"done"});
}

TEST(MinuteTimer, TheRemainingTimeIsAtMostAnHour) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> armed_at_ms;
    std::optional<std::uint64_t> deadline_ms;
    MinuteTimerState state;
  };
  constexpr std::uint64_t now = 1'000'000;
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, {"idle"}},
      {"armed", now - 5, std::nullopt, {"armed"}},
      {"clock stepped back, far ahead", std::nullopt, now + 3'700'000, {"run", 3'600'000}},
      {"an hour ahead", std::nullopt, now + 3'600'000, {"run", 3'600'000}},
      {"one ms ahead", std::nullopt, now + 1, {"run", 1}},
      {"at the deadline", std::nullopt, now, {"done"}},
      {"behind it", std::nullopt, now - 1, {"done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(minute_timer_view({c.armed_at_ms, c.deadline_ms, now}), c.state);
  }
}

TEST(MinuteTimer, ArmingForgetsAFinishedTestAndCancelSaysWhetherThereWasOne) {
  MinuteTest t;
  EXPECT_FALSE(cancel_minute_timer(t.store)) << "nothing to cancel";
  (void)arm_minute_timer(t.store);
  testing::hit(t.store, 900, 7, 100);
  t.fake.clock.advance(61s);
  EXPECT_EQ(t.state(), MinuteTimerState{"done"});
  EXPECT_EQ(arm_minute_timer(t.store), kDeadlineHitMs + 61'000);
  EXPECT_EQ(t.state(), MinuteTimerState{"armed"});
  testing::hit(t.store, 900, 7, 100);
  EXPECT_EQ(t.counted(), 2u) << "the new test's first hit counts and starts it";
  EXPECT_TRUE(cancel_minute_timer(t.store));
  EXPECT_EQ(t.state(), MinuteTimerState{"idle"});
  EXPECT_FALSE(cancel_minute_timer(t.store));
}

} // namespace
} // namespace qnvx::meter
