#include "capture/hex_text.h"

#include <algorithm>

namespace qnvx::capture {
namespace {

void append_hex(std::string& text, std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text.push_back(kDigits[b >> 4]);
  text.push_back(kDigits[b & 0x0F]);
}

} // namespace

std::vector<std::string> hex_byte_list(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> list;
  list.reserve(bytes.size());
  for (std::uint8_t b : bytes)
    append_hex(list.emplace_back(), b);
  return list;
}

// Built in one text rather than joined from the list: dumps of 4 KiB pass through here.
std::string hex_spaced(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    append_hex(text, b);
  }
  return text;
}

std::string hex_spaced(std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
  return hex_spaced(bytes.first(std::min(bytes.size(), max_bytes)));
}

} // namespace qnvx::capture
