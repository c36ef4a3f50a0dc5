#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "meter/buff_coverage.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kCarrier = 900;

// A window [first hit, now] on the carrier, in ms.
CoverageInput window(std::uint64_t first_hit_ms, std::uint64_t now_ms) {
  CoverageInput in;
  in.carriers = {kCarrier};
  in.first_hits[kCarrier][7] = static_cast<double>(first_hit_ms) / 1000.0;
  in.now_ms = now_ms;
  return in;
}

TEST(BuffCoverage, TimedBuffsCoverTheUnionOfTheirIntervalsInTheWindow) {
  struct Case {
    const char* name;
    std::uint64_t first_hit, now;
    std::deque<BuffInterval> intervals;
    std::optional<BuffSummary> summary; // none: not reported
  };
  const Case cases[] = {
      {"overlapping",
       0,
       10'000,
       {{1'000, 5'000}, {3'000, 8'000}},
       BuffSummary{kCarrier, 7, 1, 0.7, false, 3'000, 8'000, 7'000}},
      {"touching",
       0,
       10'000,
       {{1'000, 3'000}, {3'000, 5'000}},
       BuffSummary{kCarrier, 7, 1, 0.4, false, 3'000, 5'000, 4'000}},
      {"clipped at now, reported with its end",
       0,
       10'000,
       {{5'000, 20'000}},
       BuffSummary{kCarrier, 7, 1, 0.5, true, 5'000, 20'000, 5'000}},
      {"ended before the window", 5'000, 10'000, {{1'000, 3'000}}, std::nullopt},
      {"running, but the window has no length",
       10'000,
       10'000,
       {{10'000, 15'000}},
       BuffSummary{kCarrier, 7, 1, 0.0, true, 10'000, 15'000, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoverageInput in = window(c.first_hit, c.now);
    in.intervals[{kCarrier, 7, 1}] = c.intervals;
    const auto out = summarize_buff_coverage(in);
    if (!c.summary) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out.at(kCarrier).size(), 1u);
    const BuffSummary& got = out.at(kCarrier).front();
    EXPECT_DOUBLE_EQ(got.coverage, c.summary->coverage);
    EXPECT_EQ(got, (BuffSummary{c.summary->target_id, c.summary->actor_id, c.summary->skill_code,
                                got.coverage, c.summary->active, c.summary->last_start_ms,
                                c.summary->last_end_ms, c.summary->covered_ms}));
  }
}

TEST(BuffCoverage, PermanentBuffsCoverFromTheirStartAndTheWindowFallsBackToTheFightStart) {
  CoverageInput in = window(2'000, 10'000);
  in.permanent[{kCarrier, 7, 1}] = 500;   // before the window: all of it
  in.permanent[{kCarrier, 7, 2}] = 6'000; // half of it
  in.carriers.insert(7);                  // no first hit on 7: the fight's start counts
  in.combat_start_s = 5.0;
  in.permanent[{7, 7, 3}] = 0;
  in.permanent[{55, 7, 4}] = 0; // not a carrier
  const auto out = summarize_buff_coverage(in);
  ASSERT_EQ(out.size(), 2u);
  const auto& list = out.at(kCarrier);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].skill_code, 1u);
  EXPECT_DOUBLE_EQ(list[0].coverage, 1.0);
  EXPECT_EQ(list[0].covered_ms, 8'000u);
  EXPECT_EQ(list[0].last_end_ms, 10'000u);
  EXPECT_DOUBLE_EQ(list[1].coverage, 0.5);
  EXPECT_EQ(out.at(7).front().covered_ms, 5'000u);
  EXPECT_DOUBLE_EQ(out.at(7).front().coverage, 1.0);
}

TEST(BuffCoverage, ListsPutRunningBuffsFirstThenCoverageThenCodeAndKeepEighty) {
  CoverageInput in = window(0, 100'000);
  for (std::uint32_t code = 1; code <= 100; ++code)
    in.intervals[{kCarrier, 7, code}] = {{0, code * 900}};
  in.intervals[{kCarrier, 7, 500}] = {{99'000, 200'000}}; // running, little coverage
  in.intervals[{kCarrier, 8, 1}] = {{0, 900}};            // ties code 1: same coverage and code
  const auto out = summarize_buff_coverage(in);           // kept: the list below lives in it
  const auto& list = out.at(kCarrier);
  ASSERT_EQ(list.size(), 80u);
  EXPECT_EQ(list[0].skill_code, 500u);
  EXPECT_EQ(list[1].skill_code, 100u);
  EXPECT_EQ(list[79].skill_code, 22u);
  EXPECT_TRUE(summarize_buff_coverage(CoverageInput{}).empty());
}

} // namespace
} // namespace qnvx::meter
