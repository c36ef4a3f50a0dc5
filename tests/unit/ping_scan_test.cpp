#include <algorithm>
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
  // Cut to the values from 0 on (none when the window ends below 0).
  const auto range = [](std::int64_t low, std::int64_t high) {
    if (high < 0) return ValueRange{};
    return ValueRange{static_cast<std::uint64_t>(std::max<std::int64_t>(low, 0)),
                      static_cast<std::uint64_t>(high)};
  };
  const std::int64_t low = t - kWindow, high = t + kWindow;
  return {range(low + kEpoch, high + kEpoch), range(low, high),
          range(low >= 0 ? (low + 999) / 1000 : low / 1000, high >= 0 ? high / 1000 : -1)};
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

// The answers of `offsets` over the offsets of `b` with `reach` bytes from them: every offset
// that `holds` is passed (and, when `exact`, no other), none past the last.
template <class Offsets, class Holds>
void expect_offsets(const Bytes& b, std::size_t reach, bool exact, Offsets offsets, Holds holds) {
  const std::size_t end = b.size() < reach ? 0 : b.size() - reach + 1;
  for (std::size_t from = 0; from < b.size() + 64; from += 64) {
    const std::uint64_t bits = offsets(b, from);
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t c = from + i;
      const bool passed = (bits >> i & 1) != 0;
      if (c >= end) {
        ASSERT_FALSE(passed) << "offset " << c << " past the last of " << b.size() << " bytes";
      } else if (holds(b, c)) {
        ASSERT_TRUE(passed) << "offset " << c << " of " << b.size() << " bytes, value "
                            << value_at(b, c);
      } else if (exact) {
        ASSERT_FALSE(passed) << "offset " << c << " of " << b.size() << " bytes";
      }
    }
  }
}

// The learners' tests: every value of their ranges passes.
template <class Offsets, class Holds>
void expect_passes_every_holder(const Bytes& b, Offsets offsets, Holds holds) {
  expect_offsets(b, 8, false, offsets,
                 [&](const Bytes& s, std::size_t c) { return holds(value_at(s, c)); });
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

// The markers: exactly the offsets where the marker starts with eight bytes after it, also
// where the segment ends within them.
TEST(PingScanTest, MarkerOffsetsAreWhereTheMarkerStartsWithAValueAfterIt) {
  const std::array<std::uint8_t, 4> marker{0x03, 0x36, 0x00, 0x00};
  const auto offsets = [&](const Bytes& b, std::size_t from) {
    return marker_offsets(b, from, marker);
  };
  const auto holds = [&](const Bytes& b, std::size_t q) {
    return std::equal(marker.begin(), marker.end(), b.begin() + static_cast<std::ptrdiff_t>(q));
  };
  // The marker, followed by its value's first bytes (which may be a marker's too).
  for (const std::uint64_t stamped : {0x0000'3603ull, 0x0000'3603'0000'3603ull, 0x3603ull << 16})
    for_each_segment(stamped, [&](const Bytes& b) { expect_offsets(b, 12, true, offsets, holds); });
}

// Before year 0001 no window holds a value: no offset passes.
TEST(PingScanTest, NoOffsetPassesWithoutAWindow) {
  const WindowBytes none = window_bytes(windows_around(-100'000'000'000'000));
  EXPECT_EQ(none.count, 0u);
  const Bytes b(100, 0);
  EXPECT_EQ(window_offsets(b, 0, none), 0u);
  EXPECT_EQ(window_offsets(b, 64, none), 0u);
}

} // namespace
} // namespace qnvx::capture
