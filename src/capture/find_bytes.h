// find_bytes.h - where a byte pattern next occurs in a payload: the parsers and the latency
// measurement look for markers in every message and segment.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qnvx::capture {

namespace find_bytes_detail {

// Sixteen bytes as one vector (SSE2 on x86-64): a compare of two tests all sixteen lanes.
using Lanes = std::uint8_t __attribute__((vector_size(16)));

inline Lanes load_lanes(const std::uint8_t* at) {
  Lanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// What a compare of lanes gives: all ones in each lane that holds.
using LaneMask = std::int8_t __attribute__((vector_size(16)));

// One bit per lane that holds, lane i in bit i.
inline std::uint64_t lane_bits(LaneMask m) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(m)));
#else
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < sizeof(Lanes); ++i)
    bits |= std::uint64_t{m[i] != 0} << i;
  return bits;
#endif
}

// The offsets from `from` on at which `test` passes, of those with `Reach` bytes from them,
// as one word for the 64 offsets from `from` (bit i for offset `from` + i, none past the
// last offset). `test` gets the bytes of sixteen offsets and reads at most `Reach` - 1 bytes
// past the last. A block that would read past the end is the last sixteen offsets instead,
// overlapping the block before it; fewer than sixteen offsets are tested in a copy with room
// for a whole block, their lanes alone kept.
template <std::size_t Reach, class Test>
std::uint64_t passing_offsets(std::span<const std::uint8_t> bytes, std::size_t from, Test test) {
  constexpr std::size_t kLanes = sizeof(Lanes), kWordOffsets = 64;
  if (bytes.size() < Reach) return 0;
  const std::size_t end = bytes.size() - (Reach - 1); // past the last offset
  if (from >= end) return 0;
  if (end < kLanes) {
    std::array<std::uint8_t, kLanes + Reach - 1> padded{};
    std::memcpy(padded.data(), bytes.data(), bytes.size());
    return (lane_bits(test(padded.data())) & ((std::uint64_t{1} << end) - 1)) >> from;
  }
  const std::size_t last = end - kLanes; // where the last block starts
  std::uint64_t bits = 0;
  for (std::size_t b = 0; b < kWordOffsets && from + b < end; b += kLanes) {
    const std::size_t at = std::min(from + b, last);
    bits |= lane_bits(test(bytes.data() + at)) >> (from + b - at) << b;
  }
  return bits;
}

inline std::uint64_t load_u64(const std::uint8_t* at) {
  std::uint64_t v = 0;
  std::memcpy(&v, at, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The lowest lane of the eight in `lanes` (lane i in bits 8i..8i+7 on little-endian machines)
// whose byte is not zero.
inline std::size_t first_lane(std::uint64_t lanes) {
  if constexpr (std::endian::native == std::endian::big)
    return static_cast<std::size_t>(std::countl_zero(lanes)) / 8;
  return static_cast<std::size_t>(std::countr_zero(lanes)) / 8;
}

// The first start in `bytes` of the pattern of N = sizeof...(K) bytes (1 to 8) at `pattern`.
// Lane i of the bytes loaded at start + k is the byte k after start + i, so a start matches
// where every k's lanes equal pattern byte k in that lane: sixteen starts are tested at a
// time, then eight with word compares, and the starts whose loads would reach past the end
// one by one. The compares over the pattern's bytes are spelled out, one per K.
template <std::size_t... K>
std::optional<std::size_t> find_fixed(const std::uint8_t* bytes, std::size_t length,
                                      const std::uint8_t* pattern, std::index_sequence<K...>) {
  constexpr std::size_t n = sizeof...(K);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const Lanes wide[n] = {(Lanes{} + pattern[K])...};
  const std::uint64_t spread[n] = {(kOnes * pattern[K])...};
  std::size_t at = 0;
  for (; at + sizeof(Lanes) + n - 1 <= length; at += sizeof(Lanes)) {
    const auto match = ((load_lanes(bytes + at + K) == wide[K]) & ...);
    std::uint64_t halves[2];
    std::memcpy(halves, &match, sizeof halves);
    if (halves[0] != 0) return at + first_lane(halves[0]);
    if (halves[1] != 0) return at + 8 + first_lane(halves[1]);
  }
  for (; at + 8 + n - 1 <= length; at += 8) {
    const std::uint64_t differ = ((load_u64(bytes + at + K) ^ spread[K]) | ...);
    // The lowest zero byte of `differ` is flagged exactly; higher flags may be false.
    const std::uint64_t zero = (differ - kOnes) & ~differ & kHighs;
    if (zero != 0) return at + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
  }
  for (; at + n <= length; ++at)
    if (std::memcmp(bytes + at, pattern, n) == 0) return at;
  return std::nullopt;
}

// `lanes` with lane `lane`'s byte cleared.
inline std::uint64_t without_lane(std::uint64_t lanes, std::size_t lane) {
  if constexpr (std::endian::native == std::endian::big)
    return lanes & ~(0xFF00000000000000ull >> (8 * lane));
  return lanes & ~(0xFFull << (8 * lane));
}

inline std::optional<std::size_t> find_short(const std::uint8_t* bytes, std::size_t length,
                                             std::span<const std::uint8_t> pattern) {
  using Find =
      std::optional<std::size_t> (*)(const std::uint8_t*, std::size_t, const std::uint8_t*);
  static constexpr auto kBySize = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Find, sizeof...(I)>{
        [](const std::uint8_t* bytes, std::size_t length, const std::uint8_t* pattern) {
          return find_fixed(bytes, length, pattern, std::make_index_sequence<I + 1>{});
        }...};
  }
  (std::make_index_sequence<8>{});
  return kBySize[pattern.size() - 1](bytes, length, pattern.data());
}

// Bytes at least this long are searched by find_paired.
inline constexpr std::size_t kPairedFrom = 256;

// The same for a pattern of 2 to 8 bytes in long bytes (the messages of a whole decode pass
// or bundle): sixty-four starts at a time tested on the pattern's first and last bytes alone,
// with one branch, and a start that passes compared whole; what is left after the last
// block of sixty-four goes to find_short.
inline std::optional<std::size_t> find_paired(const std::uint8_t* bytes, std::size_t length,
                                              std::span<const std::uint8_t> pattern) {
  constexpr std::size_t kBlocks = 4;
  const std::size_t last = pattern.size() - 1;
  const Lanes head = Lanes{} + pattern.front(), tail = Lanes{} + pattern.back();
  std::size_t at = 0;
  for (; at + kBlocks * sizeof(Lanes) + last <= length; at += kBlocks * sizeof(Lanes)) {
    const auto block = [&](std::size_t b) {
      const std::uint8_t* from = bytes + at + b * sizeof(Lanes);
      return (load_lanes(from) == head) & (load_lanes(from + last) == tail);
    };
    const auto b0 = block(0), b1 = block(1), b2 = block(2), b3 = block(3);
    const auto any = (b0 | b1) | (b2 | b3);
    std::uint64_t halves[2 * kBlocks];
    std::memcpy(halves, &any, sizeof any);
    if ((halves[0] | halves[1]) == 0) continue;
    std::memcpy(halves, &b0, sizeof b0);
    std::memcpy(halves + 2, &b1, sizeof b1);
    std::memcpy(halves + 4, &b2, sizeof b2);
    std::memcpy(halves + 6, &b3, sizeof b3);
    for (std::size_t h = 0; h < 2 * kBlocks; ++h)
      for (std::uint64_t lanes = halves[h]; lanes != 0;) {
        const std::size_t lane = first_lane(lanes);
        if (std::memcmp(bytes + at + 8 * h + lane, pattern.data(), pattern.size()) == 0)
          return at + 8 * h + lane;
        lanes = without_lane(lanes, lane);
      }
  }
  const auto rest = find_short(bytes + at, length - at, pattern);
  if (!rest) return std::nullopt;
  return at + *rest;
}

#if defined(__x86_64__)
// The 32 starts from `from` whose bytes match the pattern's first and last, as a mask of lanes.
[[gnu::target("avx2")]] inline __m256i paired_starts(const std::uint8_t* from, std::size_t last,
                                                     __m256i head, __m256i tail) {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i final = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + last));
  return _mm256_and_si256(_mm256_cmpeq_epi8(first, head), _mm256_cmpeq_epi8(final, tail));
}

// The first of the starts flagged in `starts` (lanes from `from`) where the whole pattern stands.
[[gnu::target("avx2")]] inline std::optional<std::size_t>
first_whole(const std::uint8_t* from, __m256i starts, std::span<const std::uint8_t> pattern) {
  for (auto lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(starts)); lanes != 0;
       lanes &= lanes - 1) {
    const auto lane = static_cast<std::size_t>(std::countr_zero(lanes));
    if (std::memcmp(from + lane, pattern.data(), pattern.size()) == 0) return lane;
  }
  return std::nullopt;
}

// find_paired with AVX2's thirty-two lanes, for processors that have it (the build itself
// assumes only SSE2): 128 starts a loop, tested together with one branch, then 32 at a time.
[[gnu::target("avx2")]] inline std::optional<std::size_t>
find_paired_avx2(const std::uint8_t* bytes, std::size_t length,
                 std::span<const std::uint8_t> pattern) {
  constexpr std::size_t kLanes = 32, kBlocks = 4;
  const std::size_t last = pattern.size() - 1;
  const __m256i head = _mm256_set1_epi8(static_cast<char>(pattern.front()));
  const __m256i tail = _mm256_set1_epi8(static_cast<char>(pattern.back()));
  std::size_t at = 0;
  // One unaligned block, then blocks whose first loads are aligned, so that fewer loads
  // straddle two cache lines; the starts the two share are tested twice.
  if (kLanes + last <= length) {
    if (const auto lane = first_whole(bytes, paired_starts(bytes, last, head, tail), pattern))
      return *lane;
    at = kLanes - reinterpret_cast<std::uintptr_t>(bytes) % kLanes;
  }
  for (; at + kBlocks * kLanes + last <= length; at += kBlocks * kLanes) {
    // Spelled out: the compiler keeps a loop over the four in memory.
    const std::uint8_t* from = bytes + at;
    const __m256i s0 = paired_starts(from, last, head, tail);
    const __m256i s1 = paired_starts(from + kLanes, last, head, tail);
    const __m256i s2 = paired_starts(from + 2 * kLanes, last, head, tail);
    const __m256i s3 = paired_starts(from + 3 * kLanes, last, head, tail);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(s0, s1), _mm256_or_si256(s2, s3));
    if (_mm256_testz_si256(any, any)) continue;
    std::size_t k = 0;
    for (const __m256i starts : {s0, s1, s2, s3}) {
      if (const auto lane = first_whole(from + k, starts, pattern)) return at + k + *lane;
      k += kLanes;
    }
  }
  for (; at + kLanes + last <= length; at += kLanes)
    if (const auto lane =
            first_whole(bytes + at, paired_starts(bytes + at, last, head, tail), pattern))
      return at + *lane;
  const auto rest = find_short(bytes + at, length - at, pattern);
  if (!rest) return std::nullopt;
  return at + *rest;
}

inline bool has_avx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}
#endif

// The search of long bytes this processor runs fastest.
inline std::optional<std::size_t> find_long(const std::uint8_t* bytes, std::size_t length,
                                            std::span<const std::uint8_t> pattern) {
#if defined(__x86_64__)
  if (has_avx2()) return find_paired_avx2(bytes, length, pattern);
#endif
  return find_paired(bytes, length, pattern);
}

} // namespace find_bytes_detail

// The first occurrence of `pattern` (not empty) that starts at or after `from`. Markers are
// a few bytes and messages mostly a few dozen, shorter than a general search takes to set
// up: patterns of up to 8 bytes are searched here, sixteen starts at a time, or sixty-four in
// long bytes (128 with AVX2 where the processor has it).
inline std::optional<std::size_t> find_bytes(std::span<const std::uint8_t> bytes,
                                             std::span<const std::uint8_t> pattern,
                                             std::size_t from = 0) {
  if (from >= bytes.size() || bytes.size() - from < pattern.size()) return std::nullopt;
  const std::uint8_t* start = bytes.data() + from;
  const std::size_t length = bytes.size() - from;
  if (pattern.size() <= 8) {
    const auto at = length >= find_bytes_detail::kPairedFrom && pattern.size() >= 2
                        ? find_bytes_detail::find_long(start, length, pattern)
                        : find_bytes_detail::find_short(start, length, pattern);
    if (!at) return std::nullopt;
    return from + *at;
  }
  const std::uint8_t* found = std::search(start, start + length, pattern.begin(), pattern.end());
  if (found == start + length) return std::nullopt;
  return static_cast<std::size_t>(found - bytes.data());
}

} // namespace qnvx::capture
