#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meter/report_text.h"

namespace qnvx::meter {
namespace {

PlayerOverviewStat row(std::string name, double dps, std::uint32_t id = 1) {
  PlayerOverviewStat r;
  r.actor_id = id;
  r.actor_name = std::move(name);
  r.dps = dps;
  return r;
}

// Boundaries: each unit's threshold, its rounding (halves away from zero) and the carries the
// text does or does not make.
TEST(ReportText, NumbersTakeTheUnitOfTheirSize) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {150'000'000, "1.50亿"},
      {100'000'000, "1.00亿"},
      {99'995'000, "10000万"},
      {123'456, "12万"},
      {25'000, "3万"},
      {10'000, "1万"},
      {9'999, "10.0k"},
      {1'500, "1.5k"},
      {1'000, "1.0k"},
      {999.6, "1000"},
      {999.4, "999"},
      {0.4, "0"},
      {0, "--"},
      {-5, "--"},
      {std::nan(""), "--"},
      {std::numeric_limits<double>::infinity(), "--"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_report_number(c.value), c.text) << c.value;
}

TEST(ReportText, LabelsAreTwoCharactersOrThreeWhereTwoAreShared) {
  struct Case {
    const char* what;
    std::vector<PlayerOverviewStat> rows;
    const char* text;
  };
  const Case cases[] = {
      {"no rows", {}, "DOda （暂无输出数据）"},
      {"prefixes differ",
       {row("剑星", 123'456), row("剑魂", 8'500), row("守护星", 3'000)},
       "DOda 剑星12万 剑魂8.5k 守护3.0k"},
      {"a shared prefix",
       {row("天使甲", 2'000), row("天使乙", 1'000)},
       "DOda 天使甲2.0k 天使乙1.0k"},
      {"a shared prefix, one name of two characters",
       {row("天使", 2'000), row("天使乙", 1'000)},
       "DOda 天使2.0k 天使乙1.0k"},
      {"spaces go wherever they stand", {row("A B C", 500)}, "DOda AB500"},
      {"every kind of white space",
       {row("\t剑\u3000星\u00a0甲\u2028\u205f", 500), row("\n剑\u200a星\r乙\u0085", 400)},
       "DOda 剑星甲500 剑星乙400"},
      {"a name of spaces only is no missing name", {row("   ", 700)}, "DOda 700"},
      {"an unnamed row", {row("", 700, 7)}, "DOda 玩家700"},
      {"two unnamed rows", {row("", 700, 7), row("", 600, 8)}, "DOda 玩家#700 玩家#600"},
      {"no damage per second", {row("剑星", 0)}, "DOda 剑星--"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(build_report_text(c.rows), c.text) << c.what;
}

// A row whose entry is `length` characters: a two-character label and a number of 亿 with
// length - 6 digits before its two decimals.
PlayerOverviewStat wide(const char* label, std::size_t length) {
  return row(label, 3 * std::pow(10.0, static_cast<double>(length - 7 + 8)));
}

std::string entry(const PlayerOverviewStat& r) {
  return r.actor_name + format_report_number(r.dps);
}

TEST(ReportText, ALongLineKeepsTheLeadingEntriesThatFitNinetyNineCharacters) {
  {
    const std::vector rows{wide("A1", 40), wide("B1", 40), wide("C1", 40)};
    ASSERT_EQ(report_text_length(entry(rows[0])), 40u);
    const std::string text = build_report_text(rows);
    EXPECT_EQ(text, "DOda " + entry(rows[0]) + " " + entry(rows[1]) + " …");
    EXPECT_EQ(report_text_length(text), 88u) << "the whole line would be 127";
  }
  {
    const std::vector rows{wide("A1", 92), wide("B1", 10)};
    const std::string text = build_report_text(rows);
    EXPECT_EQ(text, "DOda " + entry(rows[0]) + " …");
    EXPECT_EQ(report_text_length(text), 99u);
  }
  {
    const std::vector rows{wide("A1", 93), wide("B1", 10)};
    EXPECT_EQ(build_report_text(rows), "DOda") << "109 characters: not even the first fits";
  }
  {
    const std::vector rows{wide("A1", 40), wide("B1", 60), wide("C1", 7)};
    EXPECT_EQ(build_report_text(rows), "DOda " + entry(rows[0]) + " …")
        << "the walk ends at the first entry that does not fit";
  }
  {
    const std::vector rows{wide("A1", 47), wide("B1", 47)};
    const std::string text = build_report_text(rows);
    EXPECT_EQ(report_text_length(text), 100u) << "100 characters need no cut";
    EXPECT_EQ(text, "DOda " + entry(rows[0]) + " " + entry(rows[1]));
  }
}

} // namespace
} // namespace qnvx::meter
