// field_reader.h - the fields of a game message: varints and little-endian numbers, read
// without ever passing the end of the bytes.
//
// read_le gives the number that stands at an offset; FieldReader reads fields one after the
// other, and a read that fails leaves its position where it was.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "capture/varint.h"

namespace qnvx::capture {

// The little-endian number at `pos`; none when it does not lie whole within the bytes.
template <std::unsigned_integral T>
std::optional<T> read_le(std::span<const std::uint8_t> bytes, std::size_t pos) {
  if (pos > bytes.size() || bytes.size() - pos < sizeof(T)) return std::nullopt;
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes.data() + pos, sizeof(T));
    return value;
  }
  for (std::size_t i = sizeof(T); i-- > 0;)
    value = static_cast<T>(value << 8 | bytes[pos + i]);
  return value;
}

struct FieldReader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;

  std::optional<std::uint32_t> varint() {
    const auto v = read_varint(bytes, pos);
    if (!v) return std::nullopt;
    pos += v->size;
    return v->value;
  }
  std::optional<std::uint8_t> u8() { return number<std::uint8_t>(); }
  std::optional<std::uint32_t> u32() { return number<std::uint32_t>(); }

private:
  template <std::unsigned_integral T> std::optional<T> number() {
    const auto v = read_le<T>(bytes, pos);
    if (v) pos += sizeof(T);
    return v;
  }
};

} // namespace qnvx::capture
