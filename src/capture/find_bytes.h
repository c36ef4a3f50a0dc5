// find_bytes.h - where a byte pattern next occurs in a payload: the parsers and the latency
// measurement look for markers in every message and segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace qnvx::capture {

// The first occurrence of `pattern` (not empty) that starts at or after `from`. A message is
// mostly a few dozen bytes, shorter than libc's search takes to set up: those are walked.
inline std::optional<std::size_t> find_bytes(std::span<const std::uint8_t> bytes,
                                             std::span<const std::uint8_t> pattern,
                                             std::size_t from = 0) {
  constexpr std::size_t kWalkedBytes = 256;
  if (from >= bytes.size() || bytes.size() - from < pattern.size()) return std::nullopt;
  const std::uint8_t* start = bytes.data() + from;
  const std::size_t length = bytes.size() - from;
  if (length <= kWalkedBytes) {
    for (std::size_t at = 0; at + pattern.size() <= length; ++at) {
      std::size_t same = 0;
      while (same < pattern.size() && start[at + same] == pattern[same])
        ++same;
      if (same == pattern.size()) return from + at;
    }
    return std::nullopt;
  }
  const void* found = memmem(start, length, pattern.data(), pattern.size());
  if (!found) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
}

} // namespace qnvx::capture
