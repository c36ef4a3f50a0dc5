#include "capture/character_names.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qnvx::capture {
namespace {

struct CodeRange {
  UChar32 first;
  UChar32 last;
};

constexpr CodeRange kCjkIdeographs[] = {
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xF900, 0xFAFF},   {0x20000, 0x2A6DF},
    {0x2A700, 0x2EBEF}, {0x2F800, 0x2FA1F}, {0x30000, 0x323AF},
};

// Marks that take no room on screen, so two names that differ only by them are one name.
constexpr CodeRange kInvisible[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x200B, 0x200F},
    {0x2060, 0x2060}, {0xFEFF, 0xFEFF}, {0xFFFD, 0xFFFD},
};

bool in_ranges(UChar32 c, std::span<const CodeRange> ranges) {
  return std::ranges::any_of(ranges, [c](CodeRange r) { return r.first <= c && c <= r.last; });
}

bool is_numeric(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_name_character(UChar32 c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return u_isUAlphabetic(c) || is_numeric(c) || in_ranges(c, kCjkIdeographs);
}

// ICU walks UTF-8 with 32-bit offsets; no name comes near that length.
std::int32_t walk_length(std::string_view text) {
  return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

} // namespace

std::string normalize_name_key(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string key;
  const std::int32_t length = walk_length(text);
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), at, length, c);
    if (c < 0 || u_isUWhiteSpace(c) || in_ranges(c, kInvisible)) continue;
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0; // full-width ASCII
    if (!is_name_character(c)) continue;
    char bytes[U8_MAX_LENGTH];
    std::int32_t size = 0;
    U8_APPEND_UNSAFE(bytes, size, c);
    key.append(bytes, static_cast<std::size_t>(size));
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
