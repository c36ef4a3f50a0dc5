#include "capture/hex_text.h"

#include <algorithm>

namespace qnvx::capture {

std::string hex_spaced(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::string hex_spaced(std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
  return hex_spaced(bytes.first(std::min(bytes.size(), max_bytes)));
}

} // namespace qnvx::capture
