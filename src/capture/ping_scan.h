// ping_scan.h - which offsets of a segment hold a timestamp marker, or may hold a value the
// latency learners look for.
//
// The measurement looks for its markers in every locked segment, and while no ping is known
// the learners read the 64-bit little-endian value at every offset of it. These tests take
// sixteen offsets at once. The learners' tests look at a few bytes of each value and pass
// every offset whose value lies in the range asked for, and some whose value does not: the
// learners test the value itself at each offset passed. An offset is one with eight bytes
// from it within the segment (a marker's, twelve); an answer covers the 64 offsets from
// `from` on as one word, bit i for offset `from` + i, no bit set past the last offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qnvx::capture {

// The values low..high; empty when low > high.
struct ValueRange {
  std::uint64_t low = 1;
  std::uint64_t high = 0;
  bool holds(std::uint64_t v) const { return v - low <= high - low && low <= high; }
};

// The adaptive learner's windows as the one byte of each value to test: the highest byte of
// the window's top that is not 0, with the window's values of that byte, when there are at
// most two (so for every window of ±600,000 ms around a time of this century). With a wider
// window every offset passes.
struct WindowBytes {
  struct Place {
    std::size_t at = 0; // in the value
    std::uint8_t low = 0;
    std::uint8_t high = 0;
  };
  std::array<Place, 3> places{};
  std::size_t count = 0;
  bool narrow = true;
};
WindowBytes window_bytes(std::span<const ValueRange, 3> windows);

// The offsets from `from` on whose value may lie in one of the windows.
std::uint64_t window_offsets(std::span<const std::uint8_t> segment, std::size_t from,
                             const WindowBytes& windows);

// The uptime heartbeat's values.
inline constexpr ValueRange kUptimeRange{60'000, 499'999'999'999};

// The offsets from `from` on whose value may lie in kUptimeRange.
std::uint64_t uptime_offsets(std::span<const std::uint8_t> segment, std::size_t from);

// The offsets from `from` on at which `marker` starts with a value after it: its four bytes
// and eight more lie within the segment. These are exact.
std::uint64_t marker_offsets(std::span<const std::uint8_t> segment, std::size_t from,
                             const std::array<std::uint8_t, 4>& marker);

} // namespace qnvx::capture
