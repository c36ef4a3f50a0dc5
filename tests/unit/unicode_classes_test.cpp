// The Unicode classes that character names are read by, from the system's tables: ICU on
// Linux, GetStringTypeW on Windows (where the Windows unit tests run them under Wine). The
// table holds what both must answer alike. Where Wine's tables differ from ICU's the table
// leaves the code point out (measured with Wine 8 against ICU 72):
//   - letter numbers (Nl: U+2160 Ⅰ, U+3007 〇) are letters on both, numbers on ICU alone;
//   - other numbers but the superscript digits (No: U+2460 ①, U+00BD ½) are numbers on ICU
//     alone;
//   - code points beyond the BMP (U+20000) are no letters on Windows, which asks them as
//     surrogate pairs; character_names.cpp names the CJK ideographs by range for that.
#include <gtest/gtest.h>

#include "platform/unicode_classes.h"

namespace qnvx::platform {
namespace {

struct Classes {
  char32_t c;
  bool alphabetic;
  bool number;
  bool white_space;
};

TEST(UnicodeClasses, LettersDigitsAndSpacesOfNamesAsBothSystemsTellThem) {
  const Classes kTable[] = {
      {U'A', true, false, false},     {U'z', true, false, false},    {U'7', false, true, false},
      {U'_', false, false, false},    {U' ', false, false, true},    {U'\t', false, false, true},
      {0x00A0, false, false, true},   // no-break space
      {0x3000, false, false, true},   // ideographic space
      {0x2003, false, false, true},   // em space
      {0x200B, false, false, false},  // zero-width space: no White_Space
      {0x00E9, true, false, false},   // é
      {0x00DF, true, false, false},   // ß
      {0x0416, true, false, false},   // Ж
      {0x03A9, true, false, false},   // Ω
      {0x05D0, true, false, false},   // Hebrew alef
      {0x0627, true, false, false},   // Arabic alef
      {0x0E01, true, false, false},   // Thai ko kai
      {0x3042, true, false, false},   // Hiragana a
      {0x30A2, true, false, false},   // Katakana a
      {0x4E2D, true, false, false},   // 中
      {0xAC00, true, false, false},   // 가
      {0xFF21, true, false, false},   // full-width A
      {0x0660, false, true, false},   // Arabic-Indic zero
      {0x0966, false, true, false},   // Devanagari zero
      {0xFF10, false, true, false},   // full-width 0
      {0x00B2, false, true, false},   // superscript two
      {0x0E50, false, true, false},   // Thai zero
      {0x00AA, true, false, false},   // feminine ordinal
      {0x02B0, true, false, false},   // modifier letter h
      {0x0301, false, false, false},  // combining acute accent
      {0x1F600, false, false, false}, // an emoji
      {U'!', false, false, false},    {0x3002, false, false, false}, // 。
      {0x2605, false, false, false},                                 // ★
      {0x00B7, false, false, false},                                 // middle dot
  };
  for (const Classes& row : kTable) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(row.c));
    EXPECT_EQ(is_alphabetic(row.c), row.alphabetic);
    EXPECT_EQ(is_number(row.c), row.number);
    EXPECT_EQ(is_white_space(row.c), row.white_space);
  }
}

} // namespace
} // namespace qnvx::platform
