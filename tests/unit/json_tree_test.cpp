#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_tree.h"

namespace qnvx::base::json_form {
namespace {

TEST(JsonText, RefusesBadSyntaxAtThePlaceOfTheFault) {
  struct Case {
    std::string text;
    const char* error; // as the reader words it, before " at line L column C"
    std::uint32_t line;
    std::uint32_t column;
  };
  // Places count characters, not bytes; at the end of the text they are just past it.
  const Case cases[] = {
      {"", "EOF while parsing a value", 1, 1},
      {"[1, 2", "EOF while parsing a list", 1, 6},
      {"{\"a\":\n  [1,\n   2", "EOF while parsing a list", 3, 5},
      {R"({"a")", "EOF while parsing an object", 1, 5},
      {R"({"a":)", "EOF while parsing a value", 1, 6},
      {R"("abc)", "EOF while parsing a string", 1, 5},
      {"-", "EOF while parsing a value", 1, 2},
      {"[1,]", "trailing comma", 1, 4},
      {R"({"a": 1,})", "trailing comma", 1, 9},
      {"[1] x", "trailing characters", 1, 5},
      {R"("中文" x)", "trailing characters", 1, 6},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {R"({"a":1 "b":2})", "expected `,` or `}`", 1, 8},
      {R"({"a" 1})", "expected `:`", 1, 6},
      {"{1:2}", "key must be a string", 1, 2},
      {R"({"a":})", "expected value", 1, 6},
      {" \n x", "expected value", 2, 2},
      {"\xef\xbb\xbf{}", "expected value", 1, 1}, // a byte-order mark is no JSON
      {"[tru]", "expected ident", 1, 5},
      {"[01]", "invalid number", 1, 3},
      {"1.e5", "invalid number", 1, 3},
      {"1e400", "number out of range", 1, 1},
      {"10e9223372036854775807", "number out of range", 1, 1}, // the exponent at its limit
      {"[1, 1e99999999999999999999]", "number out of range", 1, 5},
      {R"("a\qb")", "invalid escape", 1, 4},
      {R"("\u12g4")", "invalid escape", 1, 6},
      {R"("\ud800x")", "lone leading surrogate in hex escape", 1, 8},
      {R"("\udc00")", "invalid unicode code point", 1, 8},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\xff\"", "invalid unicode code point", 1, 2},
      {"\"\xed\xa0\x80\"", "invalid unicode code point", 1, 2}, // a surrogate in UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = parse_text(c.text);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error(), std::string(c.error) + " at line " + std::to_string(c.line) +
                                " column " + std::to_string(c.column));
  }
}

TEST(JsonText, NestsArraysAndObjectsAtMost127Deep) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(parse_text(nested(127)));
  auto deeper = parse_text(nested(128));
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error(), "recursion limit exceeded at line 1 column 128");
  auto objects =
      parse_text(std::string(64, '[') + R"({"a":)" + nested(64) + "}" + std::string(64, ']'));
  ASSERT_FALSE(objects);
  EXPECT_EQ(objects.error(), "recursion limit exceeded at line 1 column 132");
}

TEST(JsonText, SortsNumbersIntoTheirKinds) {
  using T = Node::Type;
  struct Case {
    const char* text;
    T type;
    double value; // as a double, for every kind
  };
  const Case cases[] = {
      {"0", T::unsigned_int, 0},
      {"18446744073709551615", T::unsigned_int, 18446744073709551615.0},
      {"18446744073709551616", T::real, 18446744073709551616.0},
      {"-12", T::negative_int, -12},
      {"-9223372036854775808", T::negative_int, -9223372036854775808.0},
      {"-9223372036854775809", T::real, -9223372036854775809.0},
      {"-0", T::real, -0.0},
      {"100.0", T::real, 100},
      {"5e1", T::real, 50},
      {"-2.5E-3", T::real, -0.0025},
      {"1e-400", T::real, 0},
      {"0.01e-9223372036854775808", T::real, 0}, // the exponent at its limit
      {"-1e-99999999999999999999", T::real, -0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = parse_text(c.text);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(tree->type, c.type);
    const double value = c.type == T::unsigned_int   ? static_cast<double>(tree->unsigned_int)
                         : c.type == T::negative_int ? static_cast<double>(tree->negative_int)
                                                     : tree->real;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  }
  EXPECT_EQ(parse_text("18446744073709551615")->unsigned_int,
            std::numeric_limits<std::uint64_t>::max());
}

TEST(JsonText, DecodesEscapesAndKeepsUtf8) {
  auto tree = parse_text(R"("\u00e9\ud83d\ude00\n\/\"\\\b\f\r\t 中")");
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->text, "é😀\n/\"\\\b\f\r\t 中");
  EXPECT_EQ(parse_text(R"("a\u0000b")")->text, std::string("a\0b", 3));
}

TEST(JsonText, KeepsMembersInWrittenOrderWithTheirPlaces) {
  auto tree = parse_text("{\"b\": 1,\n \"a\": [true, null], \"b\": 2}");
  ASSERT_TRUE(tree) << tree.error();
  ASSERT_EQ(tree->members.size(), 3u);
  EXPECT_EQ(tree->members[0].key, "b");
  EXPECT_EQ(tree->members[1].key, "a");
  EXPECT_EQ(tree->members[1].place.line, 2u);
  EXPECT_EQ(tree->members[1].place.column, 2u);
  EXPECT_EQ(tree->members[1].value.items[1].type, Node::Type::null);
  EXPECT_EQ(tree->members[1].value.end.column, 18u);
  EXPECT_EQ(tree->members[2].value.unsigned_int, 2u);
  EXPECT_EQ(tree->end.line, 2u);
  EXPECT_EQ(tree->end.column, 27u);
}

TEST(JsonValueTree, ListsMembersInAscendingKeyOrderWithoutPlaces) {
  auto value = nlohmann::ordered_json::parse(R"({"b":1,"a":[true,null,-2,1.5,"x"],"b":7})");
  auto tree = tree_of_value(value);
  ASSERT_TRUE(tree) << tree.error();
  ASSERT_EQ(tree->members.size(), 2u);
  EXPECT_EQ(tree->members[0].key, "a");
  EXPECT_EQ(tree->members[1].key, "b");
  EXPECT_EQ(tree->members[1].value.unsigned_int, 7u); // the later of a repeated key
  EXPECT_FALSE(from_text(*tree));
  using T = Node::Type;
  const auto& items = tree->members[0].value.items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].type, T::boolean);
  EXPECT_EQ(items[1].type, T::null);
  EXPECT_EQ(items[2].type, T::negative_int);
  EXPECT_EQ(items[3].type, T::real);
  EXPECT_EQ(items[4].text, "x");
  EXPECT_EQ(tree_of_value(nlohmann::ordered_json(5))->type, T::unsigned_int);
}

TEST(JsonValueTree, RefusesValuesNestedDeeperThanText) {
  nlohmann::ordered_json deep = nlohmann::ordered_json::array();
  for (int i = 1; i < 128; ++i)
    deep = nlohmann::ordered_json::array({deep});
  auto tree = tree_of_value(deep);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error(), "recursion limit exceeded");
  EXPECT_TRUE(tree_of_value(deep[0]));
}

} // namespace
} // namespace qnvx::base::json_form
