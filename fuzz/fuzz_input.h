// fuzz_input.h - reading a fuzz input as a run of choices, front to back.
//
// A number in [min, max] takes as many bytes as the range needs (little-endian, reduced
// modulo the range), so that a seed written by hand (make_seeds.py) reads as it was meant;
// an input that is used up gives min for every further number.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <span>

namespace qnvx::fuzz {

struct FuzzInput {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;

  bool used_up() const { return at >= bytes.size(); }

  template <std::integral T> T number(T min, T max) {
    const auto range = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64 && (range >> shift) > 0 && !used_up(); shift += 8)
      value |= std::uint64_t{bytes[at++]} << shift;
    if (range != UINT64_MAX) value %= range + 1;
    return static_cast<T>(static_cast<std::uint64_t>(min) + value);
  }

  // The next `n` bytes, or as many as are left.
  std::span<const std::uint8_t> take(std::size_t n) {
    n = std::min(n, bytes.size() - std::min(at, bytes.size()));
    const auto out = bytes.subspan(at, n);
    at += n;
    return out;
  }
};

// A target with two modes: the input's first byte chooses the oracle or the free one.
inline void run_mode(std::span<const std::uint8_t> bytes, void (*oracle)(FuzzInput&),
                     void (*free)(FuzzInput&)) {
  FuzzInput in{bytes};
  (in.number(0, 1) == 0 ? oracle : free)(in);
}

} // namespace qnvx::fuzz
