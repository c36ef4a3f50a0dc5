#include "base/utf8.h"

#include <cstdint>

namespace qnvx::base {

Utf8Char next_utf8(std::string_view text, std::size_t at) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  // The well-formed sequences: a lead byte, then continuation bytes of which the first has a
  // narrower range after E0, ED, F0 and F4 (no overlong forms, surrogates or code points
  // beyond U+10FFFF).
  std::size_t trailing = 0;
  char32_t c = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  std::size_t length = 1;
  for (; length <= trailing; ++length) {
    if (at + length >= text.size()) return {kReplacement, length, false};
    const std::uint8_t next = byte(at + length);
    if (next < low || next > high) return {kReplacement, length, false};
    c = (c << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {c, length, true};
}

std::vector<char32_t> utf8_code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = next_utf8(text, i);
    out.push_back(c.code_point);
    i += c.length;
  }
  return out;
}

std::string first_code_points(std::string_view text, std::size_t count) {
  const std::vector<char32_t> characters = utf8_code_points(text);
  if (characters.size() <= count) return std::string(text);
  std::string cut;
  for (std::size_t i = 0; i < count; ++i)
    append_utf8(cut, characters[i]);
  return cut;
}

void append_utf8(std::string& out, char32_t c) {
  const auto put = [&](std::uint32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

} // namespace qnvx::base
