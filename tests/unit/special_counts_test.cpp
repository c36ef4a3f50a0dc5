#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_codec.h"
#include "history/special_counts.h"

namespace qnvx::history {
namespace {

using base::json_form::Dialect;
using base::json_form::Layout;

std::vector<std::pair<std::string, std::uint32_t>> entries_of(const SpecialCounts& counts) {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  for (const auto& [name, count] : counts)
    entries.emplace_back(name, count);
  return entries;
}

TEST(SpecialCounts, EveryTableNameHasItsSlotAndNoOtherTextHasOne) {
  for (std::size_t n = 0; n < kSlottedSpecials.size(); ++n)
    EXPECT_EQ(special_slot(kSlottedSpecials[n]), static_cast<SpecialSlot>(n)) << n;
  // Same length and last letter as a slotted name, or one letter off.
  const std::string_view others[] = {"",
                                     "BACKX",
                                     "BACk",
                                     "BICK",
                                     "MULTIHIT0",
                                     "MULTIHIT10",
                                     "MULTIHITX",
                                     "IRON_WALl",
                                     "PERFECT_BLOCKS",
                                     "back",
                                     "MISSMISSMISSMISS",
                                     std::string_view("MISS\0", 5),
                                     "LUCKY"};
  for (const std::string_view other : others)
    EXPECT_EQ(special_slot(other), std::nullopt) << other;
  EXPECT_EQ(multi_hit_slot(0), std::nullopt);
  EXPECT_EQ(multi_hit_slot(1), SpecialSlot::multi_hit_1);
  EXPECT_EQ(kSlottedSpecials[static_cast<std::size_t>(*multi_hit_slot(9))], "MULTIHIT9");
  EXPECT_EQ(multi_hit_slot(10), std::nullopt);
}

// Slotted names and the others come out as one map of texts would give them: sorted by text,
// the entries of 0 included.
TEST(SpecialCounts, IterateInTheOrderOfTheNames) {
  SpecialCounts counts;
  counts["SMITE"] = 1;
  counts["MULTIHIT10"] = 2;
  counts[SpecialSlot::multi_hit] = 0;
  counts["AAA"] = 3;
  counts["MULTIHIT2"] = 4;
  counts["ZZZ"] = 5;
  counts[SpecialSlot::back] += 6;
  counts["MULTIHIT1"] = 7;
  const std::vector<std::pair<std::string, std::uint32_t>> expected{
      {"AAA", 3},        {"BACK", 6},      {"MULTIHIT", 0}, {"MULTIHIT1", 7},
      {"MULTIHIT10", 2}, {"MULTIHIT2", 4}, {"SMITE", 1},    {"ZZZ", 5}};
  EXPECT_EQ(entries_of(counts), expected);
  EXPECT_EQ(counts.size(), expected.size());
  EXPECT_EQ(counts, (SpecialCounts{{"ZZZ", 5},
                                   {"MULTIHIT1", 7},
                                   {"BACK", 6},
                                   {"MULTIHIT2", 4},
                                   {"AAA", 3},
                                   {"MULTIHIT", 0},
                                   {"MULTIHIT10", 2},
                                   {"SMITE", 1}}));
  EXPECT_NE(counts, (SpecialCounts{{"ZZZ", 5}}));
  EXPECT_TRUE(SpecialCounts{}.empty());
  EXPECT_EQ(entries_of(SpecialCounts{}), (std::vector<std::pair<std::string, std::uint32_t>>{}));
  EXPECT_FALSE((SpecialCounts{{"MULTIHITDMG", 0}}.empty())) << "an entry of 0 is an entry";
  EXPECT_NE((SpecialCounts{{"MULTIHITDMG", 0}}), SpecialCounts{});
}

TEST(SpecialCounts, AddSumsNameByNameAndKeepsTheEntriesOfBoth) {
  SpecialCounts into{{"BACK", 1}, {"MULTIHIT12", 1}, {"Z", 2}};
  into.add(SpecialCounts{{"BACK", 2}, {"CRITICAL", 0}, {"MULTIHIT12", 3}, {"A", 1}});
  EXPECT_EQ(into,
            (SpecialCounts{{"A", 1}, {"BACK", 3}, {"CRITICAL", 0}, {"MULTIHIT12", 4}, {"Z", 2}}));
}

// The JSON text is the one a map of texts writes, in every dialect, and reads back the same.
TEST(SpecialCounts, WriteTheTextOfAMapOfTexts) {
  const SpecialCounts counts{{"PERFECT_BLOCK", 1}, {"MULTIHIT11", 2}, {"MULTIHIT", 0}, {"é", 4},
                             {"BACK", 5},          {"MULTIHIT3", 6}};
  std::map<std::string, std::uint32_t> texts;
  for (const auto& [name, count] : counts)
    texts.emplace(name, count);
  for (const Dialect dialect : {Dialect::own, Dialect::library, Dialect::library_sorted}) {
    SCOPED_TRACE(static_cast<int>(dialect));
    const std::string written = base::json_form::write_text(counts, Layout::compact, dialect);
    EXPECT_EQ(written, base::json_form::write_text(texts, Layout::compact, dialect));
    const auto read = base::json_form::read_text<SpecialCounts>(written);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, counts);
  }
  EXPECT_EQ(base::json_form::write_text(counts, Layout::compact),
            R"({"BACK":5,"MULTIHIT":0,"MULTIHIT11":2,"MULTIHIT3":6,"PERFECT_BLOCK":1,"é":4})");
}

} // namespace
} // namespace qnvx::history
