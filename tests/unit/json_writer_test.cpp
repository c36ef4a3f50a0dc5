#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_codec.h"

namespace qnvx::base::json_form {
namespace {

TEST(JsonWriter, WritesRealsInTheirShortestFormWithAPointForWholeValues) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  };
  // Plain digits from 1e-5 up to 1e16, exponents beyond.
  const Case cases[] = {
      {72, "72.0"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {1030, "1030.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.8446744073709552e19, "1.8446744073709552e19"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(real_text(c.value), c.text);
  }
}

TEST(JsonWriter, EscapesControlCharactersAndKeepsOtherTextAsUtf8) {
  struct Case {
    std::string value;
    std::string json;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"\x7f/", "\"\x7f/\""},
      {"集合，准备开怪 AOE", "\"集合，准备开怪 AOE\""},
      // Bytes that are not UTF-8 become U+FFFD, so that the text always reads back.
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"\xe4\xb8", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string out;
    append_string(out, c.value);
    EXPECT_EQ(out, c.json);
  }
}

// What the library dumps of the value it reads from the own text is written directly, byte
// for byte: its reals, and in the sorted dialect every object's members by key.
TEST(JsonWriter, TheLibraryDialectsWriteWhatTheLibraryDumpsOfTheValue) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  const std::vector<double> reals = {72,
                                     0,
                                     -0.0,
                                     0.1 + 0.2,
                                     1e14,
                                     999999999999999.0,
                                     1e15,
                                     1e16,
                                     1.8446744073709552e19,
                                     0.0001,
                                     1e-5,
                                     5e-324,
                                     1700000013.25,
                                     std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(
      write_text(reals, Layout::compact, Dialect::library),
      nlohmann::json::parse(write_text(reals, Layout::compact)).dump(-1, ' ', false, kReplace));
  EXPECT_EQ(write_text(std::vector<double>{1e15, 1e-5, 72}, Layout::compact, Dialect::library),
            "[1e+15,1e-05,72.0]");

  // Ids of several lengths, and text keys two of which are the same once their bytes that
  // are not UTF-8 are replaced.
  const std::map<std::uint32_t, std::map<std::string, double>> by_id = {
      {7, {{"b", 1.5}, {"a\x01\"", 2}}},
      {10, {{"\xff", 1}, {"\xfe", 2}, {"A", 1e21}}},
      {4294967295, {}},
      {100, {{"名", 0.5}}}};
  EXPECT_EQ(
      write_text(by_id, Layout::compact, Dialect::library_sorted),
      nlohmann::json::parse(write_text(by_id, Layout::compact)).dump(-1, ' ', false, kReplace));
  EXPECT_EQ(write_text(by_id, Layout::compact, Dialect::library),
            nlohmann::ordered_json::parse(write_text(by_id, Layout::compact))
                .dump(-1, ' ', false, kReplace));
}

TEST(JsonWriter, LaysOutPrettyWithTwoSpacesAndEmptyContainersOnOneLine) {
  const std::vector<std::vector<std::uint32_t>> lists = {{1, 2}, {}};
  EXPECT_EQ(write_text(lists, Layout::pretty), "[\n  [\n    1,\n    2\n  ],\n  []\n]");
  EXPECT_EQ(write_text(lists, Layout::compact), "[[1,2],[]]");
  const std::map<std::string, std::array<double, 2>> labels = {{"meter", {1520, 80}},
                                                               {"ball", {-3.5, 0}}};
  EXPECT_EQ(write_text(labels, Layout::compact), R"({"ball":[-3.5,0.0],"meter":[1520.0,80.0]})");
  EXPECT_EQ(write_text(labels, Layout::pretty), "{\n  \"ball\": [\n    -3.5,\n    0.0\n  ],\n"
                                                "  \"meter\": [\n    1520.0,\n    80.0\n  ]\n}");
  EXPECT_EQ(write_text(std::map<std::string, std::array<double, 2>>(), Layout::pretty), "{}");
}

TEST(JsonWriter, WritesInTheMemoryOfAnEarlierTextWhateverItHeld) {
  const std::vector<std::uint32_t> few = {1, 22, 333};
  std::string earlier(4096, 'x');
  const char* memory = earlier.data();
  const std::string text = write_text(few, Layout::compact, Dialect::own, 0, std::move(earlier));
  EXPECT_EQ(text, "[1,22,333]");
  EXPECT_EQ(text.data(), memory) << "no fresh memory while the earlier text's is enough";

  // Outgrowing it, or the room reserved, keeps what was written.
  const std::vector<std::uint32_t> many(5000, 4'000'000'000u);
  const std::string expected = write_text(many, Layout::compact);
  ASSERT_EQ(expected.size(), 5000u * 11 + 1);
  EXPECT_EQ(write_text(many, Layout::compact, Dialect::own, 0, std::string(300, 'y')), expected);
  EXPECT_EQ(write_text(many, Layout::compact, Dialect::own, 100, std::string(20'000, 'y')),
            expected);
}

} // namespace
} // namespace qnvx::base::json_form
