#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include <unicode/utf8.h>

namespace qnvx::base {

std::vector<char32_t> utf8_code_points(std::string_view text) {
  std::vector<char32_t> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // ICU walks UTF-8 with 32-bit offsets; no text of ours comes near that length.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c));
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
  std::array<std::uint8_t, U8_MAX_LENGTH> bytes{};
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(bytes.data(), n, static_cast<UChar32>(c));
  out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(n));
}

} // namespace qnvx::base
