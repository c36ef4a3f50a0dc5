#include "buff_durations_test.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/civil_time.h"
#include "meter/buff_durations.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using Set = std::set<std::uint64_t>;
using testing::BuffDurationsTest;

TEST_F(BuffDurationsTest, KeysAndDurationsOutsideTheRulesAreSkipped) {
  struct Case {
    const char* json;
    KnownDurations expected; // before the built-in entry
  };
  // Keys follow the code-key rule; durations count from 300 to 60,000 ms inclusive.
  const Case cases[] = {
      {R"({"111000071": [7000], "12": [100, 70000], "x1": [5000]})", {{111000071, Set{7000}}}},
      {R"({"+12": [5000], "007": [400], "4294967295": [300, 60000]})",
       {{12, Set{5000}}, {7, Set{400}}, {4294967295, Set{300, 60000}}}},
      {R"({"-1": [5000], "x1": [5000], "4294967296": [5000]})", {}},
      {R"({"5": [299, 60001], "6": []})", {}},
      {R"({"5": [1000, 1000, 900]})", {{5, Set{900, 1000}}}},
      {"{}", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto parsed = parse_buff_durations(c.json);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST_F(BuffDurationsTest, TheExampleFileGivesTheBuiltInDurationsBesideItsOwn) {
  write(R"({"111000071": [7000], "12": [100, 70000], "x1": [5000]})");
  const CombatState state = new_combat_state();
  EXPECT_EQ(state.buff_known_durations,
            (KnownDurations{{111000071, Set{5000, 7000, 9799, 10000}}}));
  EXPECT_FALSE(state.buff_durations_file_unusable);
}

TEST_F(BuffDurationsTest, AtMostFourThousandNinetySixCodesAreLoaded) {
  std::string json = "{";
  for (int code = 1; code <= 4100; ++code)
    json += fmt::format("{}\"{}\": [1000]", code > 1 ? "," : "", code);
  json += "}";
  auto parsed = parse_buff_durations(json);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->size(), 4096u);
}

TEST_F(BuffDurationsTest, AMissingFileIsSilentAndIsWrittenOnTheFirstSave) {
  LearnedDurations learned = load_buff_durations(file);
  EXPECT_FALSE(learned.file_unusable);
  EXPECT_EQ(learned.durations, (KnownDurations{{111000071, Set{5000, 9799, 10000}}}));
  EXPECT_EQ(log_tail.read(), "");

  CombatState state;
  state.buff_known_durations = {{99, Set{1200, 800}}, {100, Set{5000}}, {7, Set{}}};
  ASSERT_TRUE(save_buff_durations(state));
  // Ordered by name as text, each element on its own line; an empty set is left out.
  EXPECT_EQ(read_file(file), "{\n  \"100\": [\n    5000\n  ],\n  \"99\": [\n    800,\n    1200\n  "
                             "]\n}");
  auto again = parse_buff_durations(read_file(file));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, (KnownDurations{{99, Set{800, 1200}}, {100, Set{5000}}}));
}

TEST_F(BuffDurationsTest, AFileThatCannotBeReadIsReportedAndCopiedAsideBeforeTheRewrite) {
  const char* cases[] = {
      "not json",
      R"([5000])",
      R"({"12": [5000], "13": 5000})",
      R"({"12": [5000, -1]})",
      R"({"12": [5000, 1.5]})",
      R"({"12": ["5000"]})",
      "{\"12\": [5000]", // torn
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // The file and its copies of the case before go; the folder stays, as the debug log may
    // hold a file of its own open in it (which Windows would not let go with the folder).
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec))
      if (entry.path().filename().string().starts_with(file.filename().string()))
        fs::remove(entry.path());
    write(text);
    CombatState state = new_combat_state();
    EXPECT_TRUE(state.buff_durations_file_unusable);
    EXPECT_EQ(state.buff_known_durations, (KnownDurations{{111000071, Set{5000, 9799, 10000}}}));
    EXPECT_NE(log_tail.read().find("[METER-BUFF] learned durations not loaded from " +
                                   file.string() + ", copied aside before the first rewrite: "),
              std::string::npos);
    ASSERT_TRUE(save_buff_durations(state));
    const fs::path copy = file.string() + ".bad-" + base::utc_stamp_compact();
    EXPECT_EQ(read_file(copy), text);
    EXPECT_TRUE(parse_buff_durations(read_file(file)));
    // Once aside, later rewrites leave the copy alone.
    state.buff_known_durations[12] = {800};
    ASSERT_TRUE(save_buff_durations(state));
    EXPECT_EQ(read_file(copy), text);
    EXPECT_FALSE(fs::exists(copy.string() + "-2"));
  }
}

TEST_F(BuffDurationsTest, AFileThatCannotBeCopiedAsideIsNeverOverwritten) {
  fs::create_directories(file); // there, but neither readable as a file nor copyable
  CombatState state = new_combat_state();
  EXPECT_TRUE(state.buff_durations_file_unusable);
  EXPECT_FALSE(save_buff_durations(state));
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_TRUE(state.buff_durations_file_unusable);
}

} // namespace
} // namespace qnvx::meter
