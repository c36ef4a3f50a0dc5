// game_stream.h - game messages and LZ4 bundles for tests, framed as the game stream is:
// a varint length L (the message is L - 3 bytes, its length field included), an optional
// flag byte, two opcode bytes and the body; a top-level bundle is one byte longer.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include <lz4.h>

namespace qnvx::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes varint_bytes(std::uint32_t value) {
  Bytes out;
  do {
    const auto group = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    out.push_back(value ? group | 0x80 : group);
  } while (value);
  return out;
}

inline Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (auto p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// `rest` (flag byte, opcode, body) behind the length field that makes the whole `extra`
// bytes shorter than L: 3 for a message, 2 for a top-level bundle.
inline Bytes framed(const Bytes& rest, std::uint32_t extra) {
  std::size_t field = 1;
  while (varint_bytes(static_cast<std::uint32_t>(field + rest.size() + extra)).size() != field)
    ++field;
  return concat({varint_bytes(static_cast<std::uint32_t>(field + rest.size() + extra)), rest});
}

inline Bytes game_message(std::array<std::uint8_t, 2> opcode, const Bytes& body,
                          std::optional<std::uint8_t> flag = std::nullopt) {
  Bytes rest;
  if (flag) rest.push_back(*flag);
  rest.insert(rest.end(), opcode.begin(), opcode.end());
  rest.insert(rest.end(), body.begin(), body.end());
  return framed(rest, 3);
}

inline Bytes lz4_block(const Bytes& plain) {
  Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(plain.data()),
                                     reinterpret_cast<char*>(out.data()),
                                     static_cast<int>(plain.size()), static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A bundle of the messages `inner`: FF FF, the plain size (the real one unless given) and
// the LZ4 block.
inline Bytes bundle_message(const Bytes& inner, bool top_level,
                            std::optional<std::uint32_t> declared_size = std::nullopt) {
  const std::uint32_t size = declared_size.value_or(static_cast<std::uint32_t>(inner.size()));
  Bytes rest{0xFF,
             0xFF,
             static_cast<std::uint8_t>(size),
             static_cast<std::uint8_t>(size >> 8),
             static_cast<std::uint8_t>(size >> 16),
             static_cast<std::uint8_t>(size >> 24)};
  const Bytes block = lz4_block(inner);
  rest.insert(rest.end(), block.begin(), block.end());
  return framed(rest, top_level ? 2 : 3);
}

} // namespace qnvx::testing
