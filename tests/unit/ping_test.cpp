#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/ping.h"
#include "fake_platform.h"

namespace qnvx::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T> void put(Bytes& b, T v) {
  const auto at = b.size();
  b.resize(at + sizeof v);
  std::memcpy(b.data() + at, &v, sizeof v);
}

// A marker, a 64-bit value after it, and four bytes of padding.
Bytes stamped(Marker marker, std::uint64_t value) {
  Bytes b(marker.begin(), marker.end());
  put(b, value);
  put(b, std::uint32_t{0});
  return b;
}

constexpr Marker kHeartbeat{0x03, 0x36, 0x00, 0x00};
constexpr Marker kEcho{0xAA, 0xBB, 0xCC, 0xDD};
constexpr Marker kUptime{0x11, 0x22, 0x33, 0x44};
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct PingTest : ::testing::Test {
  testing::FakePlatform fake;
  PingState state;
  std::int64_t now_ms() const { return static_cast<std::int64_t>(fake.clock.wall_ms()); }
  static double seconds(std::int64_t ms) { return static_cast<double>(ms) / 1000.0; }
};

TEST_F(PingTest, ClientMarkersAreBytesOrHeartbeatSizedFrames) {
  struct Case {
    const char* name;
    Bytes segment;
    bool marker;
  };
  Bytes two_frames(20, 0);
  two_frames[0] = 15;
  two_frames[15] = 5;
  Bytes short_frame(18, 0);
  short_frame[0] = 15;
  short_frame[15] = 3;
  const Case cases[] = {
      {"the bytes 05 23 0D 10", {0x00, 0x05, 0x23, 0x0D, 0x10, 0x01}, true},
      {"frames of 15 and 5", two_frames, true},
      {"a frame of 3", short_frame, false},
      {"frames that overrun", Bytes{15, 0, 0}, false},
  };
  for (const auto& c : cases) {
    PingState s;
    count_client_markers(s, c.segment, seconds(now_ms()));
    EXPECT_EQ(s.client_marker_times.size(), c.marker ? 1u : 0u) << c.name;
  }
}

TEST_F(PingTest, ClientMarkersOfTheLastSecondAreKept) {
  const Bytes marker{0x05, 0x23, 0x0D, 0x10};
  const std::int64_t t = now_ms();
  for (std::int64_t at : {t, t + 1000, t + 1001})
    count_client_markers(state, marker, seconds(at));
  EXPECT_EQ(state.client_marker_times, (std::deque<std::int64_t>{t + 1000, t + 1001}))
      << "exactly 1,000 ms older stays, 1,001 ms goes";
}

TEST_F(PingTest, AnAdaptiveEchoRecordsItsAge) {
  state.adaptive_marker = std::pair{kEcho, std::uint8_t{1}}; // Unix milliseconds
  const std::int64_t t = now_ms();
  for (auto [age, recorded] : {std::pair{8, false}, std::pair{1200, false}, std::pair{35, true}}) {
    measure_ping(state, stamped(kEcho, static_cast<std::uint64_t>(t - age)), seconds(t));
    EXPECT_EQ(state.current_ping_ms.has_value(), recorded) << age;
  }
  EXPECT_EQ(state.current_ping_ms, 35.0);
}

TEST_F(PingTest, PairingConfirmsTheCandidateThatRepeats) {
  std::int64_t t = now_ms();
  std::int64_t h = 100'000; // the server's heartbeat counter
  for (std::int64_t a : {t - 900, t - 40}) {
    state.client_marker_times.push_back(a);
  }
  measure_ping(state, stamped(kHeartbeat, static_cast<std::uint64_t>(h)), seconds(t));
  EXPECT_FALSE(state.current_ping_ms) << "two new candidates, none confirmed";
  EXPECT_EQ(state.previous_candidates.size(), 2u);

  t += 1000;
  h += 1000;
  state.client_marker_times = {t - 500, t - 40}; // only the 40-ms one repeats
  measure_ping(state, stamped(kHeartbeat, static_cast<std::uint64_t>(h)), seconds(t));
  EXPECT_EQ(state.current_ping_ms, 40.0);
  EXPECT_EQ(state.pair_offset_ms, t - 40 - h);
}

TEST_F(PingTest, TheCounterMethodSwitchesItselfOffAfterTwoDisagreements) {
  base::DEBUG_MODE = true;
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  fake.clock.advance(std::chrono::seconds(1000));
  for (int round = 0; round < 3; ++round) {
    const std::int64_t t = now_ms();
    const std::int64_t perf =
        fake.clock.performance_counter() * 1000 / fake.clock.performance_frequency();
    const std::int64_t h = 16'777'216'000 + perf - 70; // the counter says 70 ms
    state.pair_offset_ms = t - h - 40;                 // pairing says 40 ms
    measure_ping(state, stamped(kHeartbeat, static_cast<std::uint64_t>(h)), seconds(t));
    EXPECT_EQ(state.current_ping_ms, 40.0) << "the pairing result stands";
    fake.clock.advance(std::chrono::seconds(1));
  }
  base::DEBUG_MODE = false;
  EXPECT_TRUE(state.perf_disabled);
  const std::string log = testing::read_file(fake.paths.exe.parent_path() / "debug.log");
  const std::string line = "perf counter disagrees with request pairing; perf layer disabled";
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line)) << "written once";
}

TEST_F(PingTest, TheCounterMethodAgreeingWithPairingIsRecordedAndClearsDisagreements) {
  fake.clock.advance(std::chrono::seconds(1000));
  const std::int64_t t = now_ms();
  const std::int64_t perf =
      fake.clock.performance_counter() * 1000 / fake.clock.performance_frequency();
  const std::int64_t h = 16'777'216'000 + perf - 38; // the counter says 38 ms
  state.pair_offset_ms = t - h - 40;                 // pairing says 40 ms: within 25
  state.perf_disagreements = 1;
  measure_ping(state, stamped(kHeartbeat, static_cast<std::uint64_t>(h)), seconds(t));
  EXPECT_EQ(state.current_ping_ms, 38.0);
  EXPECT_EQ(state.perf_disagreements, 0u);
  EXPECT_FALSE(state.perf_disabled);
}

// Offsets of the server's uptime: the smallest of the last ten minutes is the fastest trip.
TEST_F(PingTest, TheUptimeMethodMeasuresAgainstTheSmallestOffsetOfTheLastTenMinutes) {
  const std::int64_t t = now_ms();
  const std::int64_t offset = t - 100'000'000;
  state.uptime_marker = kUptime;
  state.epoch_samples = {{t - 600'001, offset - 100}, {t - 600'000, offset}};
  const std::int64_t h = t - offset - 40; // this heartbeat took 40 ms longer
  measure_ping(state, stamped(kUptime, static_cast<std::uint64_t>(h)), seconds(t));
  EXPECT_EQ(state.current_ping_ms, 40.0);
  EXPECT_EQ(state.epoch_samples.size(), 2u) << "the older offset went, this one joined";
  EXPECT_EQ(state.epoch_samples.back(), std::pair(t, offset + 40));
}

// Both learners take a value that moves with capture time in steps of 5 to 15 s, three times
// in a row, and learn the four bytes before it as their marker.
TEST_F(PingTest, TheLearnersTakeAMarkerAfterThreeConsistentSteps) {
  base::DEBUG_MODE = true;
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  const std::int64_t t0 = now_ms();
  PingState echo, uptime;
  for (std::int64_t i = 0; i < 3; ++i) {
    const std::int64_t t = t0 + i * 10'000;
    EXPECT_FALSE(echo.adaptive_marker) << i;
    EXPECT_FALSE(uptime.uptime_marker) << i;
    measure_ping(echo, stamped(kEcho, static_cast<std::uint64_t>(t - 35)), seconds(t));
    measure_ping(uptime, stamped(kUptime, static_cast<std::uint64_t>(100'000'000 + i * 10'000)),
                 seconds(t));
  }
  base::DEBUG_MODE = false;
  EXPECT_EQ(echo.adaptive_marker, std::pair(kEcho, std::uint8_t{1})) << "Unix milliseconds";
  EXPECT_EQ(echo.adaptive_probe.kind, 255u);
  EXPECT_EQ(uptime.uptime_marker, kUptime);
  EXPECT_TRUE(uptime.heartbeat_candidates.empty());
  EXPECT_EQ(uptime.epoch_samples,
            (std::deque<std::pair<std::int64_t, std::int64_t>>{{t0 + 20'000, t0 - 100'000'000}}));
  EXPECT_FALSE(echo.current_ping_ms);
  EXPECT_FALSE(uptime.current_ping_ms);
  const std::string log = testing::read_file(fake.paths.exe.parent_path() / "debug.log");
  EXPECT_NE(
      log.find("[METER-PING] adaptive heartbeat learned: marker=AA BB CC DD epoch=1 hits=3\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("[METER-PING] uptime-epoch heartbeat learned: marker=11 22 33 44\n"),
            std::string::npos)
      << log;
  const std::int64_t t = t0 + 30'000;
  measure_ping(echo, stamped(kEcho, static_cast<std::uint64_t>(t - 35)), seconds(t));
  EXPECT_EQ(echo.current_ping_ms, 35.0);
}

// The same in longer segments, the marker and its value at every offset among bytes whose
// values lie far outside the windows, and with the value among a segment's last offsets: the
// learners test sixteen offsets at a time (the last sixteen overlapping the block before them)
// and may skip none that holds a value of their range, for each kind of echo and at both ends
// of the uptime heartbeat's range.
TEST_F(PingTest, TheLearnersFindTheirValueAtAnyOffsetOfALongSegment) {
  const std::int64_t t0 = now_ms();
  struct Echo {
    std::uint8_t kind;
    std::uint64_t (*value)(std::int64_t t);
  };
  const Echo echoes[] = {
      {0, [](std::int64_t t) { return static_cast<std::uint64_t>(t + 62'135'596'800'000 - 35); }},
      {1, [](std::int64_t t) { return static_cast<std::uint64_t>(t - 35); }},
      {2, [](std::int64_t t) { return static_cast<std::uint64_t>(t / 1000 - 1); }},
  };
  const std::uint64_t uptime_starts[] = {60'000, 100'000'000, 499'999'979'999};
  for (std::size_t at = 0; at <= 40; ++at)
    for (const std::size_t after : {0, 5, 24}) {
      const auto segment = [at, after](Marker marker, std::uint64_t value) {
        Bytes b(at, 0xEE);
        const Bytes stamp = stamped(marker, value);
        b.insert(b.end(), stamp.begin(), stamp.end());
        b.insert(b.end(), after, 0xEE);
        return b;
      };
      for (const Echo& e : echoes) {
        PingState echo;
        for (std::int64_t i = 0; i < 3; ++i) {
          const std::int64_t t = t0 + i * 10'000;
          measure_ping(echo, segment(kEcho, e.value(t)), seconds(t));
        }
        EXPECT_EQ(echo.adaptive_marker, std::pair(kEcho, e.kind)) << "at " << at << "+" << after;
      }
      for (const std::uint64_t start : uptime_starts) {
        PingState uptime;
        for (std::int64_t i = 0; i < 3; ++i) {
          const std::int64_t t = t0 + i * 10'000;
          measure_ping(uptime, segment(kUptime, start + static_cast<std::uint64_t>(i) * 10'000),
                       seconds(t));
        }
        EXPECT_EQ(uptime.uptime_marker, kUptime)
            << "from " << start << " at " << at << "+" << after;
      }
    }
}

// The learner's windows follow the capture time: echoes an hour after the first segment, each
// behind a segment of its own millisecond that holds none, are learned as their own time's.
TEST_F(PingTest, TheAdaptiveWindowsFollowTheCaptureTime) {
  const std::int64_t t0 = now_ms();
  PingState echo;
  measure_ping(echo, stamped(kUptime, 0), seconds(t0));
  for (std::int64_t i = 0; i < 3; ++i) {
    const std::int64_t t = t0 + 3'600'000 + i * 10'000;
    measure_ping(echo, stamped(kUptime, 0), seconds(t));
    EXPECT_FALSE(echo.adaptive_marker) << i;
    measure_ping(echo, stamped(kEcho, static_cast<std::uint64_t>(t - 35)), seconds(t));
  }
  EXPECT_EQ(echo.adaptive_marker, std::pair(kEcho, std::uint8_t{1}));
}

// Capture times far ahead, on both sides of where the windows' bounds leave 64 bits: each kind
// of echo is learned as it is now.
TEST_F(PingTest, TheAdaptiveLearnerTakesEchoesOfFarTimes) {
  const std::int64_t edge = std::int64_t{1} << 61;
  for (const std::int64_t first : {edge - 15'000, edge + 5'000, std::int64_t{1} << 62})
    for (std::uint8_t kind : {0, 1, 2}) {
      PingState echo;
      for (std::int64_t i = 0; i < 3; ++i) {
        const double capture = seconds(first + i * 10'000);
        const auto t = static_cast<std::int64_t>(capture * 1000.0); // as the measurement takes it
        const std::int64_t echoed = kind == 0   ? t + 62'135'596'800'000 - 35
                                    : kind == 1 ? t - 35
                                                : t / 1000 - 1;
        measure_ping(echo, stamped(kEcho, static_cast<std::uint64_t>(echoed)), capture);
      }
      EXPECT_EQ(echo.adaptive_marker, std::pair(kEcho, kind)) << first << " kind " << int{kind};
    }
  // Saturated and unusable times: the windows' bounds do not overflow, and a time that stands
  // still teaches nothing.
  for (const double capture : {1e300, -1e300, std::nan("")}) {
    PingState echo;
    for (int i = 0; i < 3; ++i)
      measure_ping(echo, stamped(kEcho, static_cast<std::uint64_t>(kMax - 35)), capture);
    EXPECT_FALSE(echo.adaptive_marker) << capture;
  }
}

// Heartbeat values near the ends of the 64-bit range, against client markers, a confirmed
// offset, earlier candidates and uptime offsets: nothing overflows, and nothing is recorded.
TEST_F(PingTest, HeartbeatsNearTheLimitsOfTheirRangeRecordNothing) {
  struct Case {
    const char* name;
    std::int64_t h;
    std::deque<std::int64_t> client_markers; // ms before t
    std::optional<std::int64_t> pair_offset;
    std::vector<std::int64_t> previous;
    std::deque<std::pair<std::int64_t, std::int64_t>> epoch; // (ms before t, offset)
  };
  const std::int64_t far = std::int64_t{1} << 62;
  const Case cases[] = {
      {"a client marker against the smallest value", kMin, {40}, {}, {}, {}},
      {"a confirmed offset against the largest value", kMax, {}, 1'000'000'000'000, {}, {}},
      {"a confirmed offset leaving the trip out of range", kMin + 1, {}, 0, {}, {}},
      {"a candidate against a far confirmed offset and far earlier ones",
       -far,
       {40},
       -far * 2 + 1,
       {-far * 2 + 1},
       {}},
      {"an uptime offset against a far smaller one", -far, {}, {}, {}, {{1000, kMin + 1}}},
  };
  const std::int64_t t = now_ms();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PingState s;
    for (std::int64_t before : c.client_markers)
      s.client_marker_times.push_back(t - before);
    s.pair_offset_ms = c.pair_offset;
    s.previous_candidates = c.previous;
    for (auto [before, offset] : c.epoch)
      s.epoch_samples.emplace_back(t - before, offset);
    measure_ping(s, stamped(kHeartbeat, static_cast<std::uint64_t>(c.h)), seconds(t));
    EXPECT_FALSE(s.current_ping_ms);
  }
}

TEST_F(PingTest, LargeHeartbeatsAreMillisecondsSinceYearOne) {
  constexpr std::int64_t kYearOne = 62'135'596'800'000;
  for (std::int64_t h : {std::int64_t{600'000'000'000}, kYearOne + now_ms() - 35}) {
    PingState s;
    const std::int64_t capture = h - kYearOne + 35; // the heartbeat left 35 ms earlier
    measure_ping(s, stamped(kHeartbeat, static_cast<std::uint64_t>(h)), seconds(capture));
    EXPECT_EQ(s.current_ping_ms, 35.0) << h;
  }
}

TEST_F(PingTest, TheSampleRingKeepsTheNewestTenThousand) {
  for (int i = 0; i <= static_cast<int>(kPingSamplesKept); ++i)
    set_ping_sample(state, i);
  ASSERT_EQ(state.samples.size(), kPingSamplesKept);
  EXPECT_EQ(state.samples.front().second, 1.0);
  EXPECT_EQ(current_ping(state), double(kPingSamplesKept));
}

} // namespace
} // namespace qnvx::capture
