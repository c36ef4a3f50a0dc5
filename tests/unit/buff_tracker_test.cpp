#include <cstdint>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "meter/buff_durations.h"
#include "meter/buff_tracker.h"
#include "meter/combat_state.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::has_line;
using Set = std::set<std::uint64_t>;

constexpr std::uint64_t kT0 = 1'700'000'000'000;
constexpr std::uint32_t kTarget = 10;
constexpr std::uint32_t kActor = 20;
constexpr std::uint32_t kSkill = 11'000'100; // a gladiator's
constexpr BuffKey kKey{kTarget, kActor, kSkill};

class BuffTrackerTest : public testing::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    at(0);
  }

  void at(std::uint64_t ms) { fake.clock.set_wall_ms(kT0 + ms); }
  BuffEvent feed(std::uint64_t raw, bool fresh, std::optional<std::uint64_t> expiry = {},
                 BuffKey key = kKey) {
    return track_buff_interval(store,
                               {key.target_id, key.actor_id, key.skill_code, raw, fresh, expiry});
  }
  std::deque<BuffInterval> intervals(const BuffKey& key = kKey) {
    return state([&](const CombatState& s) {
      const auto found = s.buff_intervals.find(key);
      return found == s.buff_intervals.end() ? std::deque<BuffInterval>{} : found->second;
    });
  }
  // The interval relative to kT0.
  static BuffInterval rel(std::uint64_t start, std::uint64_t end) {
    return {kT0 + start, kT0 + end};
  }
};

TEST_F(BuffTrackerTest, AFreshRecordOpensAnIntervalLearnsItsDurationAndExtendsOnRefresh) {
  const BuffEvent first = feed(10'000, true);
  EXPECT_EQ(first, (BuffEvent{kTarget, kActor, kSkill, kT0, kT0 + 10'000, true, 1, false}));
  EXPECT_EQ(intervals(), (std::deque{rel(0, 10'000)}));
  state([](const CombatState& s) {
    EXPECT_EQ(s.buff_known_durations.at(kSkill), Set{10'000});
    EXPECT_FALSE(s.class_by_actor.contains(kActor)); // another's buff tells no class
  });
  auto saved = parse_buff_durations(testing::read_file(buff_durations_path()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->at(kSkill), Set{10'000});
  EXPECT_TRUE(has_line(lines(), "[METER-BUFF] learned duration skill=11000100 dur=10000ms (saved, "
                                "skills=1)"));

  at(5'000);
  const BuffEvent second = feed(10'000, true);
  EXPECT_EQ(intervals(), (std::deque{rel(0, 15'000)}));
  EXPECT_EQ(second.stack, 2u); // two layers overlap

  feed(10'000, true, std::nullopt, {kActor, kActor, kSkill});
  state([](const CombatState& s) { EXPECT_EQ(*s.class_by_actor.find(kActor), "gladiator"); });
}

TEST_F(BuffTrackerTest, ARecordWithinOneHundredMillisecondsOfTheEndExtendsTheInterval) {
  struct Case {
    std::uint64_t after_end;
    std::size_t intervals;
  };
  for (const Case c : {Case{100, 1}, Case{101, 2}}) {
    SCOPED_TRACE(c.after_end);
    state([](CombatState& s) { s.buff_intervals.clear(); });
    at(0);
    feed(1'000, true);
    at(1'000 + c.after_end);
    feed(1'000, true);
    EXPECT_EQ(intervals().size(), c.intervals);
    EXPECT_EQ(intervals().back().end_ms, kT0 + 2'000 + c.after_end);
  }
}

TEST_F(BuffTrackerTest, AnImplausibleDurationTouchesTheKeyForOneAndAHalfSeconds) {
  const BuffEvent event = feed(3'600'001, true);
  EXPECT_TRUE(has_line(lines(), "[METER-BUFF] implausible duration ignored target=10 actor=20 "
                                "skill=11000100 raw=3600001 fresh=true limit=3600000"));
  EXPECT_EQ(intervals(), (std::deque{rel(0, 0)}));
  EXPECT_TRUE(event.active);
  state([](const CombatState& s) { EXPECT_FALSE(s.buff_known_durations.contains(kSkill)); });
}

// What a record that is not fresh stands for, from what the key and its skill have learned.
TEST_F(BuffTrackerTest, ARefreshIsReadAsFullRemainingOrCumulativeTime) {
  struct Case {
    const char* name;
    Set known;                         // the skill's known durations
    std::optional<std::uint64_t> base; // the key's base duration
    std::optional<BuffLayer> layer;    // relative to kT0
    std::uint64_t at, raw;
    std::uint64_t end; // of the interval after the record, relative to kT0
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"near a known duration",
       {10'000},
       std::nullopt,
       std::nullopt,
       0,
       9'850,
       10'000,
       "[METER-BUFF] sync raw matches known skill duration target=10 actor=20 skill=11000100 "
       "raw=9850 known=10000"},
      {"a cumulative counter past its base",
       {},
       10'000,
       std::nullopt,
       0,
       14'000,
       6'000,
       "[METER-BUFF] cumulative capped target=10 actor=20 skill=11000100 raw=14000 base=10000 "
       "age=4000 remain=6000"},
      {"a layer's cumulative clock",
       {10'000},
       10'000,
       BuffLayer{0, 10'000},
       4'000,
       14'000,
       10'000,
       "[METER-BUFF] layer-clock says cumulative target=10 actor=20 skill=11000100 raw=14000 "
       "age=4000 expected_cum=14000 remain=6000"},
      {"the time left of a running layer",
       {},
       std::nullopt,
       BuffLayer{0, 10'000},
       4'000,
       5'000,
       10'000,
       std::nullopt},
      {"large without a base",
       {},
       std::nullopt,
       std::nullopt,
       0,
       25'000,
       0,
       "[METER-BUFF] no-base large duration ignored target=10 actor=20 skill=11000100 raw=25000"},
      {"small without a base", {}, std::nullopt, std::nullopt, 0, 20'000, 20'000, std::nullopt},
      {"a counter past twice its base",
       {},
       10'000,
       std::nullopt,
       0,
       25'000,
       0,
       "[METER-BUFF] cumulative capped target=10 actor=20 skill=11000100 raw=25000 base=10000 "
       "age=15000 remain=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state([&](CombatState& s) {
      s = CombatState{};
      if (!c.known.empty()) s.buff_known_durations[kSkill] = c.known;
      if (c.base) s.buff_base_ms[kKey] = *c.base;
      if (c.layer) {
        s.buff_layers[kKey] = {{kT0 + c.layer->applied_ms, c.layer->duration_ms}};
        s.buff_intervals[kKey] = {rel(c.layer->applied_ms, c.layer->duration_ms)};
      }
    });
    store.buff_log_throttle.last_line_ms.clear();
    at(c.at);
    (void)lines();
    feed(c.raw, false);
    EXPECT_EQ(intervals().back().end_ms, kT0 + c.end);
    if (c.line) {
      EXPECT_TRUE(has_line(lines(), *c.line));
    }
  }
}

TEST_F(BuffTrackerTest, ACappedCounterLetsALaterRemainingTimeTrimTheInterval) {
  state([](CombatState& s) { s.buff_base_ms[kKey] = 10'000; });
  feed(8'000, false); // a remaining time: the interval (0, 8,000)
  at(1'000);
  feed(14'000, false); // cumulative: capped at 6,000 left, but the end stays 8,000
  EXPECT_EQ(intervals(), (std::deque{rel(0, 8'000)}));
  state([](const CombatState& s) { EXPECT_EQ(s.buff_trim_end_ms.at(kKey), kT0 + 8'000); });
  at(2'000);
  feed(3'000, false); // the time left: trimmed back to max(5,000, 8,000)
  EXPECT_EQ(intervals(), (std::deque{rel(0, 8'000)}));
  state([](const CombatState& s) { EXPECT_FALSE(s.buff_trim_end_ms.contains(kKey)); });

  // A trim end below the running interval's end pulls it back.
  state([](CombatState& s) {
    s.buff_intervals[kKey] = {rel(0, 12'000)};
    s.buff_trim_end_ms[kKey] = kT0 + 6'000;
  });
  at(4'000);
  feed(3'000, false);
  EXPECT_EQ(intervals(), (std::deque{rel(0, 7'000)}));
  EXPECT_TRUE(has_line(lines(), "[METER-BUFF] interval trimmed by known duration target=10 "
                                "skill=11000100 was_in=8000ms now_in=3000ms"));
}

TEST_F(BuffTrackerTest, ACounterThatGoesBackStartsANewCycle) {
  feed(5'000, false);
  at(100);
  feed(3'000, false);
  EXPECT_TRUE(has_line(lines(), "[METER-BUFF] new cycle detected (cumulative went back) "
                                "target=10 actor=20 skill=11000100 raw=3000 last=5000"));
  state([](const CombatState& s) { EXPECT_EQ(s.buff_base_ms.at(kKey), 3'000u); });
}

TEST_F(BuffTrackerTest, TheServerClockOffsetMovesAQuarterTowardEachSampleAndItsExpiryIsUsed) {
  const std::uint64_t raw = 10'000;
  struct Case {
    std::int64_t sample;
    std::optional<std::int64_t> offset;
  };
  const Case cases[] = {{1'000, 1'000}, {2'000, 1'250}, {600'001, 1'250}, {-600'000, -149'062}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    feed(raw, true, kT0 + raw + c.sample);
    state([&](const CombatState& s) { EXPECT_EQ(s.server_clock_offset_ms, c.offset); });
  }
  // With the offset known, a server expiry gives the time left in local time.
  state([](CombatState& s) {
    s.server_clock_offset_ms = 1'000;
    s.buff_intervals.clear(); // the 600,001 sample's expiry, 608,751 ms away, was used
  });
  at(20'000);
  feed(50'000, false, kT0 + 20'000 + 1'000 + 7'000);
  EXPECT_EQ(intervals().back().end_ms, kT0 + 27'000);
  // An expiry past the year 10000 or less than 300 ms away is not used.
  at(40'000);
  feed(5'000, false, 253'402'300'800'000);
  at(60'000);
  feed(5'000, false, kT0 + 60'000 + 1'000 + 299);
  EXPECT_EQ(intervals().back().end_ms, kT0 + 65'000);
}

TEST_F(BuffTrackerTest, LayersCountTheOverlappingApplications) {
  feed(10'000, true);
  at(10);
  EXPECT_EQ(feed(10'000, true).stack, 1u) << "within 30 ms: the same application";
  at(40);
  EXPECT_EQ(feed(10'000, true).stack, 2u);
  EXPECT_EQ(feed(3'000, false).stack, 2u) << "a refresh adds no layer";
  at(10'000);
  EXPECT_EQ(state([](const CombatState& s) { return count_live_layers(s, kKey, kT0 + 10'000); }),
            1u);
  for (int n = 1; n <= 25; ++n) {
    at(10'000 + 40 * n);
    feed(60'000, true);
  }
  state([](const CombatState& s) { EXPECT_EQ(s.buff_layers.at(kKey).size(), 20u); });
}

TEST_F(BuffTrackerTest, TheTwoThousandAndFirstKeyEvictsTheFirstWithItsSkillsDurations) {
  state([](CombatState& s) { s.buff_known_durations[500] = {1'000}; });
  for (std::uint32_t n = 0; n < kBuffKeyLimit; ++n)
    feed(2'000, false, std::nullopt, {kTarget, kActor + n, 500 + n});
  state([](const CombatState& s) { EXPECT_EQ(s.buff_key_order.size(), kBuffKeyLimit); });
  feed(2'000, false, std::nullopt, {kTarget, 1, 1});
  state([](const CombatState& s) {
    EXPECT_EQ(s.buff_key_order.size(), kBuffKeyLimit);
    const BuffKey first{kTarget, kActor, 500};
    EXPECT_EQ(s.buff_key_order.front(), (BuffKey{kTarget, kActor + 1, 501}));
    EXPECT_FALSE(s.buff_intervals.contains(first));
    EXPECT_FALSE(s.buff_base_ms.contains(first));
    EXPECT_FALSE(s.buff_last_raw_ms.contains(first));
    EXPECT_FALSE(s.buff_layers.contains(first));
    EXPECT_FALSE(s.buff_known_durations.contains(500));
  });
}

TEST_F(BuffTrackerTest, NearestKnownDurationIsWithinTwoAndAHalfPercentOrOneHundredFifty) {
  struct Case {
    Set known;
    std::uint64_t raw;
    std::optional<std::uint64_t> nearest;
  };
  const Case cases[] = {
      {{10'000}, 9'750, 10'000},
      {{10'000}, 9'749, std::nullopt},
      {{1'000}, 1'150, 1'000},
      {{1'000}, 1'151, std::nullopt},
      {{10'000, 10'400}, 10'200, 10'000}, // a tie: the first
      {{10'000, 10'400}, 10'250, 10'400},
      {{}, 10, std::nullopt},
      {{100}, 100, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nearest_known_duration(c.known, c.raw), c.nearest) << c.raw;
}

TEST_F(BuffTrackerTest, TheFileListsTheBuiltInDurationsOnceAnyIsLearned) {
  state([](CombatState& s) { s = new_combat_state(); });
  feed(7'000, true);
  auto saved = parse_buff_durations(testing::read_file(buff_durations_path()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (KnownDurations{{kSkill, Set{7'000}},
                                    {kBuiltinDurationCode, Set{5'000, 9'799, 10'000}}}));
}

TEST_F(BuffTrackerTest, DiagnosticLinesOfOneKeyComeAtMostEveryTwoSeconds) {
  for (std::uint64_t ms : {0, 1'999, 2'000}) {
    at(ms);
    feed(25'000, false);
  }
  const auto logged = lines();
  EXPECT_EQ(
      std::ranges::count_if(
          logged, [](const std::string& l) { return l.starts_with("[METER-BUFF] no-base large"); }),
      2);
}

} // namespace
} // namespace qnvx::meter
