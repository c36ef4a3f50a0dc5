#include <random>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/reassembly.h"
#include "fake_platform.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

static_assert(seq_distance(0, 0xFFFF'FFFF) == 1);
static_assert(seq_distance(0xFFFF'FFFF, 0) == -1);
static_assert(seq_distance(0x7FFF'FFFF, 0) == 0x7FFF'FFFF);
static_assert(forward_distance(5, 0xFFFF'FFFB) == 10);
static_assert(forward_distance(0xFFFF'FFFB, 5) == 0xFFFF'FFF6);

// The byte at stream position `pos`, so that any released run can be checked against the
// positions it claims, across the wrap too.
std::uint8_t byte_at(std::uint32_t pos) {
  return static_cast<std::uint8_t>(pos * 7 + (pos >> 9));
}

Bytes stream_bytes(std::uint32_t seq, std::uint32_t length) {
  Bytes out(length);
  for (std::uint32_t i = 0; i < length; ++i)
    out[i] = byte_at(seq + i);
  return out;
}

struct Run {
  std::uint32_t seq;
  std::uint32_t length;
};

struct Step {
  std::uint32_t seq;
  std::uint32_t length;
  int at_ms;
  SegmentStatus status;
  std::vector<Run> released;
  std::uint64_t skipped = 0;
};

struct Counts {
  std::uint64_t retransmissions = 0;
  std::uint64_t gap_skips = 0;
  std::uint64_t timeouts = 0;
  std::uint64_t held_bytes = 0;
  bool waiting = false; // gap since set
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  Counts after;
};

constexpr std::uint32_t kWindow = 4'194'304;
constexpr std::uint32_t k64k = 65'536;

std::vector<Step> thirty_two_held_then_one_byte() {
  std::vector<Step> steps{{0, 1000, 0, SegmentStatus::first, {{0, 1000}}}};
  std::vector<Run> all;
  for (std::uint32_t i = 0; i < 32; ++i) { // 2,097,152 bytes: at the limit, not past it
    steps.push_back({2000 + i * k64k, k64k, 0, SegmentStatus::held, {}});
    all.push_back({2000 + i * k64k, k64k});
  }
  all.push_back({2000 + 32 * k64k, 1});
  steps.push_back({2000 + 32 * k64k, 1, 0, SegmentStatus::forced_skip, all, 1000});
  return steps;
}

const std::vector<Case>& cases() {
  using S = SegmentStatus;
  static const std::vector<Case> table{
      {"the first segment is released whatever its number",
       {{123'456'789, 50, 0, S::first, {{123'456'789, 50}}}},
       {}},
      {"an empty payload changes nothing",
       {{1000, 100, 0, S::first, {{1000, 100}}}, {5000, 0, 0, S::empty, {}}},
       {}},
      {"A C B: C waits, B releases B and C",
       {{1000, 100, 0, S::first, {{1000, 100}}},
        {1200, 100, 0, S::held, {}},
        {1100, 100, 0, S::in_order, {{1100, 100}, {1200, 100}}}},
       {}},
      {"a retransmission of the last segment releases nothing",
       {{1000, 100, 0, S::first, {{1000, 100}}}, {1000, 100, 0, S::retransmission, {}}},
       {.retransmissions = 1}},
      {"a 10-byte overlap releases only the new bytes",
       {{1000, 100, 0, S::first, {{1000, 100}}}, {1090, 50, 0, S::trimmed, {{1100, 40}}}},
       {}},
      {"at one sequence number the longer held segment stays",
       {{1000, 100, 0, S::first, {{1000, 100}}},
        {1200, 50, 0, S::held, {}},
        {1200, 80, 0, S::held, {}},
        {1200, 60, 0, S::held_duplicate, {}},
        {1100, 100, 0, S::in_order, {{1100, 100}, {1200, 80}}}},
       {.retransmissions = 1}},
      {"held segments wholly before next are dropped, one reaching past it is cut",
       {{1000, 100, 0, S::first, {{1000, 100}}},
        {1200, 50, 0, S::held, {}},
        {1350, 50, 0, S::held, {}},
        {1380, 70, 0, S::held, {}},
        {1100, 300, 0, S::in_order, {{1100, 300}, {1400, 50}}}},
       {.retransmissions = 3}},
      {"a held segment that ends exactly at next is dropped",
       {{1000, 100, 0, S::first, {{1000, 100}}},
        {1150, 50, 0, S::held, {}},
        {1100, 100, 0, S::in_order, {{1100, 100}}}},
       {.retransmissions = 1}},
      {"a gap is skipped by the first segment 250 ms after it began",
       {{1000, 100, 0, S::first, {{1000, 100}}},
        {1200, 100, 0, S::held, {}},
        {1300, 100, 249, S::held, {}},
        {1400, 100, 250, S::gap_timeout, {{1200, 100}, {1300, 100}, {1400, 100}}, 100}},
       {.timeouts = 1}},
      {"a skip goes on at the nearest held segment and waits again at the next gap",
       {{1000, 100, 0, S::first, {{1000, 100}}},
        {1200, 100, 0, S::held, {}},
        {1500, 100, 0, S::held, {}},
        {1600, 100, 300, S::gap_timeout, {{1200, 100}}, 100}},
       {.timeouts = 1, .held_bytes = 200, .waiting = true}},
      {"more than 2 MiB held forces a skip", thirty_two_held_then_one_byte(), {.gap_skips = 1}},
      {"a jump of exactly 4,194,304 is held",
       {{1000, 100, 0, S::first, {{1000, 100}}}, {1100 + kWindow, 10, 0, S::held, {}}},
       {.held_bytes = 10, .waiting = true}},
      {"a jump of 4,194,305 resynchronises and drops what is held",
       {{1000, 100, 0, S::first, {{1000, 100}}},
        {1300, 10, 0, S::held, {}},
        {1100 + kWindow + 1, 10, 0, S::resynced, {{1100 + kWindow + 1, 10}}, kWindow + 1}},
       {}},
      {"a jump of 4,194,305 backwards resynchronises too",
       {{kWindow + 2000, 100, 0, S::first, {{kWindow + 2000, 100}}},
        {kWindow + 2100 - kWindow - 1, 10, 0, S::resynced, {{2099, 10}}}},
       {}},
      {"sequence numbers wrap from 4,294,967,295 to 0 in order",
       {{4'294'967'196, 50, 0, S::first, {{4'294'967'196, 50}}},
        {20, 30, 0, S::held, {}},
        {4'294'967'246, 70, 0, S::in_order, {{4'294'967'246, 70}, {20, 30}}},
        {45, 10, 0, S::trimmed, {{50, 5}}}},
       {}},
  };
  return table;
}

TEST(Reassembly, ReleasesEachCaseOfTheTableAsExpected) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TcpReassembler r;
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      const Bytes payload = stream_bytes(s.seq, s.length);
      const SegmentResult result =
          reassemble_segment(r, s.seq, payload, std::chrono::milliseconds(s.at_ms), "key", chunks);
      EXPECT_EQ(result.status, s.status);
      EXPECT_EQ(result.skipped_bytes, s.skipped);
      ASSERT_EQ(chunks.size(), s.released.size());
      for (std::size_t k = 0; k < chunks.size(); ++k) {
        const auto bytes = chunks[k].bytes();
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()),
                  stream_bytes(s.released[k].seq, s.released[k].length))
            << "chunk " << k;
      }
    }
    EXPECT_EQ(r.retransmissions_dropped, c.after.retransmissions);
    EXPECT_EQ(gap_skips(r), c.after.gap_skips);
    EXPECT_EQ(timeouts(r), c.after.timeouts);
    EXPECT_EQ(r.held_bytes, c.after.held_bytes);
    std::uint64_t held = 0;
    for (const auto& [seq, bytes] : r.held)
      held += bytes.size();
    EXPECT_EQ(held, r.held_bytes);
    EXPECT_EQ(r.gap_since.has_value(), c.after.waiting);
    EXPECT_EQ(gap_waiting(r), c.after.waiting) << "the dispatch thread's wake-up follows it";
  }
}

// Random segments of one stream near the wrap: late, early, repeated, overlapping, lost.
// Whatever comes, the released bytes are the stream's own bytes from the expected number
// (or, after a skip, from past the skipped ones) and the held count matches the held map.
TEST(Reassembly, RandomSegmentsReleaseEachStreamByteAtMostOnceAndInPlace) {
  std::mt19937 random(77);
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  TcpReassembler r;
  std::vector<Chunk> chunks;
  std::uint32_t front = 4'294'900'000; // the sender's next new byte
  std::int64_t ms = 0;
  for (int i = 0; i < 20'000; ++i) {
    std::uint32_t seq = front;
    const std::uint32_t length = pick(1500) + 1;
    switch (pick(5)) {
    case 0:
      seq = front - pick(4000);
      break; // a retransmission or overlap
    case 1:
      seq = front + pick(6000);
      break; // early, after a loss
    default:
      front += length;
      seq = front - length;
      break; // the next new segment
    }
    const std::optional<std::uint32_t> before = r.next;
    ms += pick(40);
    const Bytes payload = stream_bytes(seq, length);
    const SegmentResult result =
        reassemble_segment(r, seq, payload, std::chrono::milliseconds(ms), "key", chunks);
    Bytes released;
    for (const Chunk& c : chunks)
      released.insert(released.end(), c.bytes().begin(), c.bytes().end());
    const auto total = static_cast<std::uint32_t>(released.size());
    const std::uint32_t from =
        before ? *before + static_cast<std::uint32_t>(result.skipped_bytes) : seq;
    ASSERT_NE(result.status, SegmentStatus::resynced) << i;
    ASSERT_EQ(released, stream_bytes(from, total)) << i;
    ASSERT_EQ(*r.next, from + total) << i;
    std::uint64_t held = 0;
    for (const auto& [s, bytes] : r.held)
      held += bytes.size();
    ASSERT_EQ(held, r.held_bytes) << i;
  }
}

// One-byte segments each behind a gap, nearest to next, then 1,460-byte ones further on,
// each behind a gap too: a skip to the nearest held segment releases a single byte at first.
// Skips go on until no more than the limit is held, and every skip and every byte it passes
// over is counted.
TEST(Reassembly, HeldBytesNeverStayAboveTheLimitAfterASegment) {
  TcpReassembler r;
  r.config.held_bytes_limit = 4000;
  std::vector<Chunk> chunks;
  std::vector<capture::Run> arrivals{{0, 1}};
  for (std::uint32_t seq = 2; seq <= 20; seq += 2)
    arrivals.push_back({seq, 1});
  for (std::uint32_t k = 0; k < 10; ++k)
    arrivals.push_back({100 + k * 1500, 1460});
  std::uint64_t skipped = 0, jumps = 0;
  for (const capture::Run& a : arrivals) {
    SCOPED_TRACE(a.seq);
    const std::optional<std::uint32_t> before = r.next;
    const SegmentResult result =
        reassemble_segment(r, a.seq, stream_bytes(a.seq, a.length), 0ns, "key", chunks);
    std::uint64_t released = 0;
    for (const Chunk& c : chunks) {
      released += c.bytes().size();
      jumps += c.after_jump;
    }
    if (before) {
      EXPECT_EQ(*r.next - *before, result.skipped_bytes + released);
    }
    skipped += result.skipped_bytes;
    EXPECT_LE(r.held_bytes, r.config.held_bytes_limit);
  }
  // Ten one-byte skips and one of 79 bytes when the third long segment passes the limit, then
  // one skip of 40 bytes for each later one; the last two long segments stay held.
  EXPECT_EQ(gap_skips(r), 18u);
  EXPECT_EQ(jumps, 18u) << "the chunk after each skip is marked";
  EXPECT_EQ(skipped, 10u + 79u + 7u * 40u);
  EXPECT_EQ(r.held_bytes, 2u * 1460u);
  EXPECT_EQ(*r.next, 100u + 7u * 1500u + 1460u);
}

TEST(Reassembly, InOrderAndTrimmedSegmentsAreViewsOfThePayloadWithoutACopy) {
  TcpReassembler r;
  std::vector<Chunk> chunks;
  const Bytes a = stream_bytes(1000, 100);
  reassemble_segment(r, 1000, a, 0ns, "key", chunks);
  EXPECT_EQ(chunks.at(0).bytes().data(), a.data());
  const Bytes b = stream_bytes(1090, 50);
  reassemble_segment(r, 1090, b, 0ns, "key", chunks);
  EXPECT_EQ(chunks.at(0).bytes().data(), b.data() + 10);
  EXPECT_TRUE(chunks.at(0).held.empty());
}

TEST(Reassembly, NextHeldSequenceLooksForwardRoundTheWrap) {
  TcpReassembler r;
  r.held.emplace(10, Bytes{1});
  r.held.emplace(4'294'967'000, Bytes{1});
  EXPECT_EQ(next_held_sequence(r, 4'294'966'000), 4'294'967'000u);
  EXPECT_EQ(next_held_sequence(r, 4'294'967'001), 10u);
  EXPECT_EQ(next_held_sequence(r, 11), 4'294'967'000u);
  EXPECT_EQ(next_held_sequence(TcpReassembler{}, 0), std::nullopt);
}

TEST(Reassembly, EachCallIsCountedUnderItsStatus) {
  TcpReassembler r;
  std::vector<Chunk> chunks;
  for (auto [seq, length] : {std::pair{1000u, 100u}, {1000, 100}, {1200, 100}, {1100, 100}})
    reassemble_segment(r, seq, stream_bytes(seq, length), 0ns, "key", chunks);
  auto count = [&](SegmentStatus s) { return r.statuses[static_cast<std::size_t>(s)]; };
  EXPECT_EQ(count(SegmentStatus::first), 1u);
  EXPECT_EQ(count(SegmentStatus::retransmission), 1u);
  EXPECT_EQ(count(SegmentStatus::held), 1u);
  EXPECT_EQ(count(SegmentStatus::in_order), 1u);
}

// A quiet stream's gap: nothing before the timeout, then what is held from the nearest held
// segment on, counted as a timeout; nothing when nothing waits.
TEST(Reassembly, AGapIsGivenUpWithoutASegmentOnceItHasWaitedTheTimeout) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> segments; // 100 bytes each, at 0 ms
    int at_ms;
    SegmentStatus status;
    std::vector<capture::Run> released;
  };
  const Case cases[] = {
      {"in order, nothing held", {1000, 1100}, 1000, SegmentStatus::empty, {}},
      {"a gap 249 ms old", {1000, 1200, 1300}, 249, SegmentStatus::empty, {}},
      {"a gap 250 ms old",
       {1000, 1200, 1300},
       250,
       SegmentStatus::gap_timeout,
       {{1200, 100}, {1300, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpReassembler r;
    std::vector<Chunk> chunks;
    for (std::uint32_t seq : c.segments)
      reassemble_segment(r, seq, stream_bytes(seq, 100), 0ms, "key", chunks);
    const SegmentResult result = expire_gap(r, std::chrono::milliseconds(c.at_ms), "key", chunks);
    EXPECT_EQ(result.status, c.status);
    ASSERT_EQ(chunks.size(), c.released.size());
    for (std::size_t k = 0; k < chunks.size(); ++k)
      EXPECT_EQ(Bytes(chunks[k].bytes().begin(), chunks[k].bytes().end()),
                stream_bytes(c.released[k].seq, c.released[k].length));
    EXPECT_EQ(timeouts(r), c.status == SegmentStatus::gap_timeout ? 1u : 0u);
  }
}

TEST(Reassembly, TheGapTimeoutLineReportsTheSkippedBytes) {
  testing::FakePlatform fake;
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  const bool debug_mode = base::DEBUG_MODE.exchange(true);
  TcpReassembler r;
  std::vector<Chunk> chunks;
  for (auto [seq, ms] : {std::pair{1000u, 0}, {1200, 10}, {1300, 270}})
    reassemble_segment(r, seq, stream_bytes(seq, 100), std::chrono::milliseconds(ms),
                       "10.0.0.5:50000->1.2.3.4:7777", chunks);
  base::DEBUG_MODE = debug_mode;
  const std::string log = testing::read_file(fake.paths.exe.parent_path() / "debug.log");
  EXPECT_NE(log.find("[METER-REASM] port=10.0.0.5:50000->1.2.3.4:7777 gap timeout 260ms → skip "
                     "gap=100B held_segments=2 out_segments=2 out_bytes=200 total_timeouts=1\n"),
            std::string::npos)
      << log;
}

} // namespace
} // namespace qnvx::capture
