#include <string>

#include <gtest/gtest.h>

#include "capture/character_names.h"

namespace qnvx::capture {
namespace {

using namespace std::string_literals;

TEST(CharacterNames, TheKeyKeepsLettersDigitsAndIdeographsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ａｂｃ\u3000１２", "Abc12"},      // full-width folded, the ideographic space dropped
      {"a·b", "ab"},                      // a symbol
      {"A\u200Bb\u00ADc\uFEFFd", "Abcd"}, // zero-width marks and the soft hyphen
      {" 张 三\t", "张三"},               // white space anywhere
      {"名\0tail"s, "名"},                // the NUL ends the name
      {"가나Ωé²", "가나Ωé²"},             // letters and numbers of any script
      {"★☆!?", ""},                       // symbols only
      {"\xFF"
       "ab\xC3",
       "ab"},         // invalid UTF-8 is dropped
      {"Bee", "Bee"}, // case stays
  };
  for (const auto& [name, key] : cases)
    EXPECT_EQ(normalize_name_key(name), key) << name;
}

TEST(CharacterNames, TrimmingTakesUnicodeWhiteSpaceFromBothEndsOnly) {
  EXPECT_EQ(trim_white_space("\u3000 B ee\t\n"), "B ee");
  EXPECT_EQ(trim_white_space("  "), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space("名"), "名");
}

} // namespace
} // namespace qnvx::capture
