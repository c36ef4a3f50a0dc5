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
std::expected<Varint, VarintError> read_varint(std::span<const std::uint8_t> bytes,
                                               std::size_t pos);

} // namespace qnvx::capture
