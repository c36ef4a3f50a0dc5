#include "capture/character_names.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/utf8.h"

namespace qnvx::capture {
namespace {

constexpr std::array<std::pair<UChar32, UChar32>, 7> kCjkIdeographs{{{0x3400, 0x4DBF},
                                                                     {0x4E00, 0x9FFF},
                                                                     {0xF900, 0xFAFF},
                                                                     {0x20000, 0x2A6DF},
                                                                     {0x2A700, 0x2EBEF},
                                                                     {0x2F800, 0x2FA1F},
                                                                     {0x30000, 0x323AF}}};

bool is_cjk_ideograph(UChar32 c) {
  for (auto [first, last] : kCjkIdeographs)
    if (c >= first && c <= last) return true;
  return false;
}

bool is_ascii_letter(UChar32 c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_digit(UChar32 c) {
  return c >= '0' && c <= '9';
}

bool is_unicode_letter(UChar32 c) {
  return c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool is_unicode_number(UChar32 c) {
  if (c < 0xB2) return false;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_letter(UChar32 c) {
  return is_ascii_letter(c) || is_unicode_letter(c) || is_cjk_ideograph(c);
}

bool is_name_character(UChar32 c) {
  return is_letter(c) || is_ascii_digit(c) || is_unicode_number(c);
}

bool is_hangul_syllable(UChar32 c) {
  return c >= 0xAC00 && c <= 0xD7A3;
}

bool is_invisible(UChar32 c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         c == 0x2060 || c == 0xFEFF || c == 0xFFFD || u_isUWhiteSpace(c);
}

// ICU walks UTF-8 with 32-bit offsets; no name comes near that length.
std::int32_t walk_length(std::string_view text) {
  return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

// The code points before the first NUL; a byte that is not UTF-8 reads as U+FFFD, which
// neither function keeps.
std::vector<char32_t> code_points(std::string_view text) {
  return base::utf8_code_points(text.substr(0, text.find('\0')));
}

} // namespace

std::optional<std::string> clean_character_name(std::string_view text) {
  // White space is no name character, so the trimming of the ends comes with the rest.
  std::string name;
  std::size_t kept = 0;
  bool has_letter = false;
  UChar32 only = 0;
  for (UChar32 c : code_points(text)) {
    if (!is_name_character(c)) continue;
    base::append_utf8(name, c);
    has_letter = has_letter || is_letter(c);
    only = c;
    ++kept;
  }
  if (!has_letter) return std::nullopt;
  if (kept == 1 && !is_cjk_ideograph(only) && !is_hangul_syllable(only)) return std::nullopt;
  return name;
}

std::string normalize_name_key(std::string_view text) {
  std::string key;
  for (UChar32 c : code_points(text)) {
    if (is_invisible(c)) continue;
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0; // full-width forms of ASCII
    if (is_name_character(c)) base::append_utf8(key, c);
  }
  return key;
}

std::string_view trim_white_space(std::string_view text) {
  const std::int32_t length = walk_length(text);
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(text.data(), begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace qnvx::capture
