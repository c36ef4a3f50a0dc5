#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "capture/ping_scan.h"

namespace qnvx::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Ranges = std::array<ValueRange, 3>;

std::uint64_t value_at(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// The adaptive learner's windows around `t` (ms), as it computes them: milliseconds since
// 0001-01-01, Unix milliseconds, Unix seconds.
Ranges windows_around(std::int64_t t) {
  constexpr std::int64_t kEpoch = 62'135'596'800'000, kWindow = 600'000;
  const auto at_least_0 = [](std::int64_t v) { return static_cast<std::uint64_t>(v < 0 ? 0 : v); };
  const std::int64_t low = t - kWindow, high = t + kWindow;
  return {ValueRange{at_least_0(low + kEpoch), at_least_0(high + kEpoch)},
          ValueRange{at_least_0(low), at_least_0(high)},
          ValueRange{at_least_0((low + 999) / 1000), at_least_0(high / 1000)}};
}

// Segments of the lengths around those where the tests change their way (fewer offsets than
// a block, a block's, a word's, and two words'), of three fillers, with `value` written at
// every offset; gives each segment to `check`.
template <class Check> void for_each_segment(std::uint64_t value, Check check) {
  std::mt19937_64 random(7);
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 90; ++length)
    lengths.push_back(length);
  for (std::size_t length = 130; length <= 145; ++length)
    lengths.push_back(length);
  for (const std::size_t length : lengths)
    for (int filler = 0; filler < 3; ++filler)
      for (std::size_t at = 0; at <= length; ++at) {
        Bytes b(length);
        for (auto& byte : b)
          byte = filler == 0 ? 0x00 : filler == 1 ? 0xEE : static_cast<std::uint8_t>(random());
        if (at + 8 <= length) std::memcpy(b.data() + at, &value, sizeof value);
        check(b);
        if (::testing::Test::HasFailure()) return; // the first failing segment says enough
        if (at + 8 > length) break;                // one segment without the value is enough
      }
}

// Every offset whose value `holds` is passed, and nothing past the last offset.
template <class Offsets, class Holds>
void expect_passes_every_holder(const Bytes& b, Offsets offsets, Holds holds) {
  const std::size_t end = b.size() < 8 ? 0 : b.size() - 7;
  for (std::size_t from = 0; from < b.size() + 64; from += 64) {
    const std::uint64_t bits = offsets(b, from);
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t c = from + i;
      const bool passed = (bits >> i & 1) != 0;
      if (c >= end) {
        ASSERT_FALSE(passed) << "offset " << c << " past the last of " << b.size() << " bytes";
      } else if (holds(value_at(b, c))) {
        ASSERT_TRUE(passed) << "offset " << c << " of " << b.size() << " bytes, value "
                            << value_at(b, c);
      }
    }
  }
}

TEST(PingScanTest, WindowOffsetsPassEveryValueOfTheWindows) {
  const std::int64_t times[] = {1'700'000'000'000, 1'700'000'599'999, 4'294'967'295'000, 62'000};
  for (const std::int64_t t : times) {
    const Ranges windows = windows_around(t);
    const WindowBytes bytes = window_bytes(windows);
    EXPECT_EQ(bytes.narrow, t > 1'000'000) << t;
    const auto offsets = [&](const Bytes& b, std::size_t from) {
      return window_offsets(b, from, bytes);
    };
    const auto holds = [&](std::uint64_t v) {
      return windows[0].holds(v) || windows[1].holds(v) || windows[2].holds(v);
    };
    for (const ValueRange& w : windows)
      for (const std::uint64_t v : {w.low - 1, w.low, w.high, w.high + 1}) {
        SCOPED_TRACE(testing::Message() << "t " << t << ", value " << v);
        for_each_segment(v, [&](const Bytes& b) { expect_passes_every_holder(b, offsets, holds); });
      }
  }
}

TEST(PingScanTest, UptimeOffsetsPassEveryValueOfTheRange) {
  const auto holds = [](std::uint64_t v) { return kUptimeRange.holds(v); };
  const std::uint64_t values[] = {
      0,           59'999,          60'000,          0xEA00,     0xFFFF, 0x10000,
      0xFFFF'FFFF, 499'999'999'999, 500'000'000'000, 1ull << 39, ~0ull};
  for (const std::uint64_t v : values) {
    SCOPED_TRACE(testing::Message() << "value " << v);
    for_each_segment(v, [&](const Bytes& b) {
      expect_passes_every_holder(
          b, [](const Bytes& s, std::size_t from) { return uptime_offsets(s, from); }, holds);
    });
  }
}

} // namespace
} // namespace qnvx::capture
