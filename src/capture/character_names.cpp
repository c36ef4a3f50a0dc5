#include "capture/character_names.h"

#include <array>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "platform/unicode_classes.h"

namespace qnvx::capture {
namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 7> kCjkIdeographs{{{0x3400, 0x4DBF},
                                                                       {0x4E00, 0x9FFF},
                                                                       {0xF900, 0xFAFF},
                                                                       {0x20000, 0x2A6DF},
                                                                       {0x2A700, 0x2EBEF},
                                                                       {0x2F800, 0x2FA1F},
                                                                       {0x30000, 0x323AF}}};

bool is_cjk_ideograph(char32_t c) {
  for (auto [first, last] : kCjkIdeographs)
    if (c >= first && c <= last) return true;
  return false;
}

bool is_ascii_letter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool is_unicode_letter(char32_t c) {
  return c >= 0xAA && platform::is_alphabetic(c);
}

bool is_unicode_number(char32_t c) {
  return c >= 0xB2 && platform::is_number(c);
}

bool is_letter(char32_t c) {
  return is_ascii_letter(c) || is_unicode_letter(c) || is_cjk_ideograph(c);
}

bool is_name_character(char32_t c) {
  return is_letter(c) || is_ascii_digit(c) || is_unicode_number(c);
}

bool is_hangul_syllable(char32_t c) {
  return c >= 0xAC00 && c <= 0xD7A3;
}

bool is_invisible(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         c == 0x2060 || c == 0xFEFF || c == 0xFFFD || platform::is_white_space(c);
}

// The code points before the first NUL; a byte that is not UTF-8 reads as U+FFFD, which
// neither function keeps.
std::vector<char32_t> characters_before_nul(std::string_view text) {
  return base::utf8_code_points(text.substr(0, text.find('\0')));
}

} // namespace

std::optional<std::string> clean_character_name(std::string_view text) {
  // White space is no name character, so the trimming of the ends comes with the rest.
  std::string name;
  std::size_t kept = 0;
  bool has_letter = false;
  char32_t only = 0;
  for (char32_t c : characters_before_nul(text)) {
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
  for (char32_t c : characters_before_nul(text)) {
    if (is_invisible(c)) continue;
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0; // full-width forms of ASCII
    if (is_name_character(c)) base::append_utf8(key, c);
  }
  return key;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const base::Utf8Char c = base::next_utf8(text, begin);
    if (!c.valid || !platform::is_white_space(c.code_point)) break;
    begin += c.length;
  }
  // Every white-space character takes one to three bytes: the last one is the shortest
  // well-formed sequence that ends the rest.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t length = 1;
    while (length < 3 && length < end - begin &&
           (static_cast<unsigned char>(text[end - length]) & 0xC0) == 0x80)
      ++length;
    const base::Utf8Char c = base::next_utf8(text.substr(0, end), end - length);
    if (!c.valid || c.length != length || !platform::is_white_space(c.code_point)) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

} // namespace qnvx::capture
