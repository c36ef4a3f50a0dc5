#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "meter/same_name_merge.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kTarget = 5000;

// One actor on the target: its nickname (empty for none), damage and hit times.
struct Presence {
  std::uint32_t id = 0;
  std::string name;
  std::uint64_t damage = 0;
  std::optional<double> first, last;
};

// One row after merging: its id, damage and hit times.
struct Row {
  std::uint32_t id = 0;
  std::uint64_t damage = 0;
  std::optional<double> first, last;
  bool operator==(const Row&) const = default;
};

std::optional<double> time_of(const std::map<std::uint32_t, double>& times, std::uint32_t id) {
  const auto found = times.find(id);
  return found == times.end() ? std::nullopt : std::optional(found->second);
}

std::vector<Row> merged(const std::vector<Presence>& presences) {
  SkillStatsByTarget stats;
  HitTimesByTarget first, last;
  std::unordered_map<std::uint32_t, std::string> names;
  for (const Presence& p : presences) {
    add_hit(stats[kTarget][p.id][11'020'000], p.damage, {});
    if (p.first) first[kTarget][p.id] = *p.first;
    if (p.last) last[kTarget][p.id] = *p.last;
    if (!p.name.empty()) names[p.id] = p.name;
  }
  merge_same_name_actors(stats, first, last, names);
  std::vector<Row> rows;
  for (const auto& [id, skills] : stats[kTarget]) {
    SkillStats sum;
    for (const auto& [key, figures] : skills)
      merge_skill_stats(sum, figures);
    rows.push_back({id, sum.total_damage, time_of(first[kTarget], id), time_of(last[kTarget], id)});
  }
  return rows;
}

TEST(SameNameMerge, OnlyIdsOfOneNicknamePresentOneAfterTheOtherBecomeOneRow) {
  struct Case {
    const char* name;
    std::vector<Presence> presences;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"one after the other: the later id keeps the whole span",
       {{7, "Bee", 10, 100.0, 140.0}, {9, "Bee", 20, 150.0, 200.0}},
       {{9, 30, 100.0, 200.0}}},
      {"overlapping presences stay apart",
       {{7, "Bee", 10, 100.0, 140.0}, {9, "Bee", 20, 130.0, 200.0}},
       {{7, 10, 100.0, 140.0}, {9, 20, 130.0, 200.0}}},
      {"a first hit at the other's last hit joins",
       {{7, "Bee", 10, 100.0, 140.0}, {9, "Bee", 20, 140.0, 200.0}},
       {{9, 30, 100.0, 200.0}}},
      {"three in a row, then a fourth overlapping the third",
       {{1, "Bee", 1, 0.0, 10.0},
        {2, "Bee", 2, 10.0, 20.0},
        {3, "Bee", 4, 25.0, 40.0},
        {4, "Bee", 8, 30.0, 50.0}},
       {{3, 7, 0.0, 40.0}, {4, 8, 30.0, 50.0}}},
      {"no nickname, or another letter case, never merges",
       {{7, "", 10, 100.0, 140.0},
        {8, "", 20, 150.0, 200.0},
        {9, "bee", 40, 210.0, 220.0},
        {10, "Bee", 80, 230.0, 240.0}},
       {{7, 10, 100.0, 140.0},
        {8, 20, 150.0, 200.0},
        {9, 40, 210.0, 220.0},
        {10, 80, 230.0, 240.0}}},
      {"a missing last hit counts as the earliest time",
       {{7, "Bee", 10, 100.0, std::nullopt}, {9, "Bee", 20, 120.0, 130.0}},
       {{9, 30, 100.0, 130.0}}},
      {"a missing first hit sorts last and joins",
       {{7, "Bee", 10, 100.0, 140.0}, {9, "Bee", 20, std::nullopt, 90.0}},
       {{7, 30, 100.0, 140.0}}},
      {"a NaN first hit never joins",
       {{7, "Bee", 10, 100.0, 140.0},
        {9, "Bee", 20, std::numeric_limits<double>::quiet_NaN(), 200.0}},
       {{7, 10, 100.0, 140.0}, {9, 20, std::nullopt, 200.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Row> rows = merged(c.presences);
    // A NaN is not equal to itself: compare its row by its presence.
    for (Row& row : rows)
      if (row.first && std::isnan(*row.first)) row.first.reset();
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(SameNameMerge, EachTargetMergesOnItsOwnAndMayChooseAnotherId) {
  SkillStatsByTarget stats;
  HitTimesByTarget first, last;
  const std::unordered_map<std::uint32_t, std::string> names{{7, "Bee"}, {9, "Bee"}};
  const auto present = [&](std::uint32_t target, std::uint32_t id, double from, double to) {
    add_hit(stats[target][id][11'020'000], 10, {});
    first[target][id] = from;
    last[target][id] = to;
  };
  present(5000, 7, 100.0, 140.0);
  present(5000, 9, 150.0, 200.0);
  present(5001, 9, 100.0, 140.0);
  present(5001, 7, 150.0, 200.0);
  merge_same_name_actors(stats, first, last, names);
  EXPECT_EQ(stats[5000].size(), 1u);
  EXPECT_TRUE(stats[5000].contains(9));
  EXPECT_EQ(stats[5001].size(), 1u);
  EXPECT_TRUE(stats[5001].contains(7));
  EXPECT_EQ(stats[5001][7][11'020'000].counts, 2u);
}

} // namespace
} // namespace qnvx::meter
