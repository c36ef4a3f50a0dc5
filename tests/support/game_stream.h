// game_stream.h - game messages and LZ4 bundles for tests, framed as the game stream is:
// a varint length L (the message is L - 3 bytes, its length field included), an optional
// flag byte, two opcode bytes and the body; a top-level bundle is one byte longer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <vector>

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

// An LZ4 block of `plain`: greedy matches of four bytes or more, found by the last place of
// each four bytes, within the format's limits (no match starts in the last twelve bytes nor
// reaches into the last five).
inline Bytes lz4_block(const Bytes& plain) {
  constexpr std::size_t kMinMatch = 4, kLastLiterals = 5, kMatchLimit = 12, kFarthest = 65535;
  Bytes out;
  const auto put_length = [&](std::size_t rest) {
    for (; rest >= 255; rest -= 255)
      out.push_back(255);
    out.push_back(static_cast<std::uint8_t>(rest));
  };
  // Literals from `anchor` to `at`, then a match of `length` bytes `offset` back (none: 0).
  const auto sequence = [&](std::size_t anchor, std::size_t at, std::size_t offset,
                            std::size_t length) {
    const std::size_t literals = at - anchor;
    const std::size_t extra = length ? length - kMinMatch : 0;
    out.push_back(static_cast<std::uint8_t>((std::min<std::size_t>(literals, 15) << 4) |
                                            std::min<std::size_t>(extra, 15)));
    if (literals >= 15) put_length(literals - 15);
    out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(anchor),
               plain.begin() + static_cast<std::ptrdiff_t>(at));
    if (!length) return;
    out.push_back(static_cast<std::uint8_t>(offset));
    out.push_back(static_cast<std::uint8_t>(offset >> 8));
    if (extra >= 15) put_length(extra - 15);
  };
  std::map<std::array<std::uint8_t, kMinMatch>, std::size_t> last_at;
  std::size_t anchor = 0, at = 0;
  while (at + kMatchLimit <= plain.size()) {
    std::array<std::uint8_t, kMinMatch> key{};
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(at), kMinMatch, key.begin());
    const auto [seen, fresh] = last_at.try_emplace(key, at);
    const std::size_t from = seen->second;
    seen->second = at;
    if (fresh || at - from > kFarthest) {
      ++at;
      continue;
    }
    std::size_t length = kMinMatch;
    while (at + length + kLastLiterals < plain.size() && plain[from + length] == plain[at + length])
      ++length;
    sequence(anchor, at, at - from, length);
    at += length;
    anchor = at;
  }
  sequence(anchor, plain.size(), 0, 0);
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
