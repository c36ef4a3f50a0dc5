// find_bytes.h - where a byte pattern next occurs in a payload: the parsers and the latency
// measurement look for markers in every message and segment, so this is libc's search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace qnvx::capture {

// The first occurrence of `pattern` (not empty) that starts at or after `from`.
inline std::optional<std::size_t> find_bytes(std::span<const std::uint8_t> bytes,
                                             std::span<const std::uint8_t> pattern,
                                             std::size_t from = 0) {
  if (from >= bytes.size() || bytes.size() - from < pattern.size()) return std::nullopt;
  const void* found =
      memmem(bytes.data() + from, bytes.size() - from, pattern.data(), pattern.size());
  if (!found) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
}

} // namespace qnvx::capture
