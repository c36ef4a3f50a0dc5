#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "capture/find_bytes.h"
#include "game_stream.h"

namespace qnvx::capture {
namespace {

using testing::Bytes;

// What the search must give: the first start at or after `from`, the plain way.
std::optional<std::size_t> plain_find(const Bytes& bytes, const Bytes& pattern, std::size_t from) {
  if (from > bytes.size()) return std::nullopt;
  const auto it = std::search(bytes.begin() + static_cast<long>(from), bytes.end(), pattern.begin(),
                              pattern.end());
  if (it == bytes.end()) return std::nullopt;
  return static_cast<std::size_t>(it - bytes.begin());
}

// Long zero bytes with `parts` written at their offsets.
Bytes long_bytes(std::initializer_list<std::pair<std::size_t, Bytes>> parts) {
  Bytes bytes(600, 0);
  for (const auto& [at, part] : parts)
    std::ranges::copy(part, bytes.begin() + static_cast<long>(at));
  return bytes;
}

TEST(FindBytes, FindsTheFirstStartFromTheGivenOffset) {
  const Bytes marker{0x01, 0x87, 0x93, 0x03};
  const Bytes ends_only{0x01, 0x00, 0x00, 0x03}; // the marker's first and last bytes
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t from;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"at the start", {0x01, 0x87, 0x93, 0x03, 0x00}, 0, 0},
      {"ending the bytes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x87, 0x93, 0x03}, 0, 10},
      {"cut off by the end", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x87, 0x93}, 0, std::nullopt},
      {"a near miss before a match",
       {0x01, 0x87, 0x93, 0x04, 0x01, 0x87, 0x93, 0x03, 0, 0, 0, 0},
       0,
       4},
      {"the first of two", {0x01, 0x87, 0x93, 0x03, 0x01, 0x87, 0x93, 0x03, 0, 0, 0, 0}, 0, 0},
      {"the second, from past the first",
       {0x01, 0x87, 0x93, 0x03, 0x01, 0x87, 0x93, 0x03, 0, 0, 0, 0},
       1,
       4},
      {"from past the end", {0x01, 0x87, 0x93, 0x03}, 5, std::nullopt},
      {"shorter than the pattern", {0x01, 0x87}, 0, std::nullopt},
      {"empty", {}, 0, std::nullopt},
      // A byte of 01 right below a match sets the borrow that flags false bytes above it.
      {"behind a byte one below", {0x00, 0x02, 0x01, 0x87, 0x93, 0x03, 0, 0, 0, 0, 0, 0}, 0, 2},
      {"far into long bytes, behind starts with its first and last bytes only",
       long_bytes({{31, ends_only}, {100, ends_only}, {101, ends_only}, {517, marker}}), 0, 517},
      {"ending long bytes", long_bytes({{596, marker}}), 3, 596},
      {"behind a false start of the same block of 128, in a later lane of 32",
       long_bytes({{130, ends_only}, {200, marker}}), 0, 200},
      {"past the blocks of 128, in the lanes of 32 after them",
       long_bytes({{520, ends_only}, {530, marker}}), 0, 530},
      {"in the last bytes of long ones, after the blocks",
       long_bytes({{580, ends_only}, {590, marker}}), 7, 590},
      {"cut off by the end of long bytes", long_bytes({{597, {0x01, 0x87, 0x93}}}), 0,
       std::nullopt},
      {"long bytes without it", long_bytes({{200, ends_only}}), 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_bytes(c.bytes, marker, c.from), c.expected) << c.what;
}

// Long bytes searched from every offset of a block of 32 (so from every alignment of the
// search's first load), with the marker at every place of the first blocks: the unaligned
// block first tested and the aligned ones after it share starts, and a false start (the
// marker's first and last bytes) stands just before the marker.
TEST(FindBytes, FindsTheMarkerFromEveryAlignmentOfLongBytes) {
  const Bytes marker{0x01, 0x87, 0x93, 0x03};
  for (std::size_t from = 0; from < 32; ++from)
    for (std::size_t place = 0; place < 80; ++place) {
      Bytes bytes = long_bytes({{from + place, marker}});
      if (place >= 4)
        std::ranges::copy(Bytes{0x01, 0x00, 0x00, 0x03}, bytes.begin() + from + place - 4);
      ASSERT_EQ(find_bytes(bytes, marker, from), from + place) << from << " " << place;
    }
}

// Random bytes over a small alphabet, so that partial matches are everywhere, against the
// plain search: every pattern length up to past the word size, every offset, in short bytes
// and in bytes long enough for the search of long ones (with and without AVX2).
TEST(FindBytes, AgreesWithThePlainSearchOnDenseNearMatches) {
  std::mt19937 random(5);
  for (std::size_t n = 1; n <= 10; ++n)
    for (int round = 0; round < 60; ++round) {
      Bytes bytes(round < 40 ? random() % 80 : 250 + random() % 100);
      for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random() % 3);
      Bytes pattern(n);
      for (auto& b : pattern)
        b = static_cast<std::uint8_t>(random() % 3);
      for (std::size_t from = 0; from <= bytes.size() + 1; ++from)
        ASSERT_EQ(find_bytes(bytes, pattern, from), plain_find(bytes, pattern, from))
            << n << "-byte pattern in " << bytes.size() << " bytes from " << from;
      // The search of long bytes without AVX2, which a processor that has it never runs.
      if (n >= 2 && n <= 8 && bytes.size() >= find_bytes_detail::kPairedFrom) {
        ASSERT_EQ(find_bytes_detail::find_paired(bytes.data(), bytes.size(), pattern),
                  plain_find(bytes, pattern, 0))
            << n << "-byte pattern in " << bytes.size() << " bytes, 16 lanes";
      }
    }
}

} // namespace
} // namespace qnvx::capture
