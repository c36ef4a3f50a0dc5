#include "platform/unicode_classes.h"

#include <windows.h>

namespace qnvx::platform {
namespace {

// The CT_CTYPE1 and CT_CTYPE3 types of one code point. A code point beyond the BMP is asked
// as its surrogate pair and takes its first unit's types, which Wine leaves empty (no letter,
// no number): names have their CJK ideographs there by range.
struct StringTypes {
  WORD ctype1 = 0;
  WORD ctype3 = 0;
};

StringTypes string_types(char32_t c) {
  wchar_t units[2];
  int count = 1;
  if (c < 0x10000) {
    units[0] = static_cast<wchar_t>(c);
  } else {
    units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    count = 2;
  }
  WORD ctype1[2] = {}, ctype3[2] = {};
  GetStringTypeW(CT_CTYPE1, units, count, ctype1);
  GetStringTypeW(CT_CTYPE3, units, count, ctype3);
  return {ctype1[0], ctype3[0]};
}

} // namespace

bool is_alphabetic(char32_t c) {
  const StringTypes types = string_types(c);
  return (types.ctype1 & C1_ALPHA) || (types.ctype3 & C3_ALPHA);
}

bool is_number(char32_t c) {
  return string_types(c).ctype1 & C1_DIGIT;
}

// White_Space is a short fixed list; the system's C1_SPACE holds more (and fewer) than it.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

} // namespace qnvx::platform
