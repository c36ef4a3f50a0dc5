#include "capture/hex_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace qnvx::capture {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_hex(std::string& text, std::uint8_t b) {
  text.push_back(kHexDigits[b >> 4]);
  text.push_back(kHexDigits[b & 0x0F]);
}

// The byte a piece of hand-typed hex stands for; none for anything else.
std::optional<std::uint8_t> hex_piece_byte(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  std::uint8_t value = 0;
  const char* end = piece.data() + piece.size();
  const auto [at, error] = std::from_chars(piece.data(), end, value, 16);
  if (piece.empty() || error != std::errc{} || at != end) return std::nullopt;
  return value;
}

bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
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
// Written through a pointer into space made once: the corpus writer formats every damage
// message of a burst this way and must outpace the thread that decodes them.
void append_hex_spaced(std::string& text, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::size_t start = text.size();
  text.resize(start + bytes.size() * 3 - 1, ' ');
  char* at = text.data() + start;
  for (std::uint8_t b : bytes) {
    at[0] = kHexDigits[b >> 4];
    at[1] = kHexDigits[b & 0x0F];
    at += 3;
  }
}

std::string hex_spaced(std::span<const std::uint8_t> bytes) {
  std::string text;
  append_hex_spaced(text, bytes);
  return text;
}

std::string hex_spaced(std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
  return hex_spaced(bytes.first(std::min(bytes.size(), max_bytes)));
}

std::vector<std::uint8_t> hex_bytes_of_text(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (auto at = text.begin(); at != text.end();) {
    at = std::find_if_not(at, text.end(), is_space);
    const auto end = std::find_if(at, text.end(), is_space);
    if (auto b = hex_piece_byte({at, end})) bytes.push_back(*b);
    at = end;
  }
  return bytes;
}

} // namespace qnvx::capture
