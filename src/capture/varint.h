// varint.h - the game's varint: 7 bits per byte, least significant group first, at most 5
// bytes, a 32-bit value. The length field of every message and many fields of the parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

namespace qnvx::capture {

struct Varint {
  std::uint32_t value = 0;
  std::size_t size = 0; // bytes it occupies
};

enum class VarintError {
  need_more, // `pos` is at or past the end, or the bytes end inside the varint
  overlong,  // the fifth byte has its high bit set
};

// The varint that starts at `pos`.
inline constexpr std::size_t kMaxVarintBytes = 5;

// Inline: every field of every message is read through it, and most are one byte, which
// takes one test of its high bit before the loop. Both ways end at one return, so that the
// value and size stay in registers.
inline std::expected<Varint, VarintError> read_varint(std::span<const std::uint8_t> bytes,
                                                      std::size_t pos) {
  if (pos >= bytes.size()) return std::unexpected(VarintError::need_more);
  std::uint32_t value = bytes[pos];
  std::size_t size = 1;
  if (value & 0x80) {
    value &= 0x7Fu;
    for (;; ++size) {
      if (size == kMaxVarintBytes) return std::unexpected(VarintError::overlong);
      if (pos + size >= bytes.size()) return std::unexpected(VarintError::need_more);
      const std::uint8_t b = bytes[pos + size];
      // The fifth group lands in bits 28-34; the bits past 31 are dropped, as a 32-bit
      // accumulator does.
      value |= std::uint32_t{b & 0x7Fu} << (7 * size);
      if (!(b & 0x80)) break;
    }
    ++size;
  }
  return Varint{value, size};
}

} // namespace qnvx::capture
