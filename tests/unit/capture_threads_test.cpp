#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "base/seams.h"
#include "capture/capture_driver.h"
#include "capture/capture_supervisor.h"
#include "capture/dispatch_threads.h"
#include "capture/receive_loop.h"
#include "fake_platform.h"
#include "pcap_writer.h"
#include "platform/pcap_capture.h"
#include "recording_sink.h"
#include "wait_until.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Nanos = std::chrono::nanoseconds;
using platform::DriverError;
using testing::FakePlatform;
// What the fake packet source records for an open on the capture filter.
const std::string kOpenCall = "open " + std::string(kCaptureFilter);

std::vector<std::string> calls_of(const FakePlatform& fake) {
  return fake.packet_source.calls();
}

Bytes marker_packet(std::uint8_t tag) {
  auto f = testing::parse_frames("tcp 10.0.0.5:50000 > 1.2.3.4:7777")->front();
  f.payload = {0x0E, 0x00, 0x36, tag};
  return testing::ipv4_packet(f);
}

std::string debug_log_of(const FakePlatform& fake) {
  return testing::read_file(fake.paths.exe.parent_path() / "debug.log");
}

// Debug mode on, with the lines beside the fake executable, for the life of the object.
struct DebugLines {
  explicit DebugLines(const FakePlatform& fake) {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
  }
  ~DebugLines() { base::DEBUG_MODE = debug_mode; }
  const bool debug_mode = base::DEBUG_MODE.exchange(true);
};

// A capture state with a handle from the installed source, as open_capture leaves it.
CaptureState running_state(std::size_t capacity = kCaptureQueueCapacity) {
  CaptureState state;
  state.queue = std::make_shared<PacketQueue>(capacity);
  state.handle->handle = *open_divert_handle();
  state.running->store(true);
  return state;
}

// The loop on a thread of the test, owning the slot's handle as open_capture gives it.
std::thread start_receive_loop(CaptureState& state) {
  return std::thread([&state, handle = state.handle->handle]() mutable {
    packet_receive_loop(state, std::move(handle));
  });
}

TEST(ReceiveLoop, AReplayedCaptureQueuesOnlyTheConnectionWithTheMarker) {
  FakePlatform fake;
  const auto frames = testing::parse_frames(R"(
    tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=100 payload=aa
    tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=101 payload=010e003602
    tcp 1.2.3.4:7777 > 10.0.0.5:50000 seq=900 payload=0506
    tcp 1.2.3.4:7777 > 10.0.0.5:50000 seq=902 flags=A
    tcp 1.2.3.4:7777 > 10.0.0.5:50000 seq=902 payload=1703030e0036
    tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=106 payload=0e0036 frag=more
    tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=106 payload=0e0036 frag=3
    udp 10.0.0.5:50000 > 1.2.3.4:7777 payload=0e0036
    tcp 10.0.0.6:40000 > 5.6.7.8:443 seq=1 payload=aabb
    tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=106 payload=170305ff
  )");
  ASSERT_TRUE(frames) << frames.error();
  const auto file = fake.dir / "game.pcap";
  ASSERT_TRUE(testing::write_pcap(file, *frames));
  platform::ReplaySource replay(file, platform::ReplayPace::fastest);
  const platform::Services previous = platform::install({.packet_source = &replay});
  CaptureState state = running_state();
  std::thread loop = start_receive_loop(state);
  EXPECT_TRUE(replay.wait_until_drained(1, 10s));
  shutdown_capture(state);
  loop.join();
  platform::install(previous);

  std::vector<std::pair<std::uint32_t, Bytes>> queued;
  while (auto p = state.queue->recv_timeout(0ns))
    queued.emplace_back(p->sequence, p->payload);
  EXPECT_EQ(queued,
            (std::vector<std::pair<std::uint32_t, Bytes>>{{101, {0x01, 0x0E, 0x00, 0x36, 0x02}},
                                                          {900, {0x05, 0x06}},
                                                          {106, {0x17, 0x03, 0x05, 0xFF}}}));
}

TEST(ReceiveLoop, AFullQueueDropsTheNewPacketAndLogsAtMostEveryFiveSeconds) {
  FakePlatform fake;
  const DebugLines debug(fake);
  CaptureState state = running_state(); // its counters begin with this loop
  for (int i = 0; i < 4002; ++i)
    fake.packet_source.push_packet(marker_packet(static_cast<std::uint8_t>(i)));
  std::thread loop = start_receive_loop(state);
  fake.packet_source.wait_until_idle();
  fake.clock.advance(5s);
  fake.packet_source.push_packet(marker_packet(0));
  fake.packet_source.wait_until_idle();
  shutdown_capture(state);
  loop.join();
  const auto first = state.queue->recv_timeout(0ns);
  EXPECT_EQ(state.queue->depth() + 1, 4000u);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload[3], 0) << "the oldest packets stay";
  EXPECT_EQ(state.counters->queue_dropped.load(), 3u);
  const std::string log = debug_log_of(fake);
  EXPECT_NE(log.find("[CAPTURE-DROP] queue full: dropped_total=1 depth=4000\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("dropped_total=2"), std::string::npos) << log;
  EXPECT_NE(log.find("[CAPTURE-DROP] queue full: dropped_total=3 depth=4000\n"), std::string::npos);
}

// The driver's stamp is the packet's capture time: a driver that hands packets over in
// batches would otherwise skew the latency by its batching. Its lost packets are asked for
// at most once a second and logged at most every five seconds.
TEST(ReceiveLoop, KeepsTheDriversStampsAndLogsWhatTheSystemDropped) {
  FakePlatform fake;
  const DebugLines debug(fake);
  CaptureState state = running_state();
  std::thread loop = start_receive_loop(state);
  const auto deliver = [&](std::optional<std::uint64_t> drops, Nanos advance) {
    fake.packet_source.set_kernel_drops(drops);
    fake.clock.advance(advance);
    fake.packet_source.push_packet(marker_packet(1), 1'700'000'000'123'456'789ns);
    fake.packet_source.wait_until_idle();
  };
  deliver(std::nullopt, 2s); // a driver that counts nothing
  deliver(5, 0s);            // asked for only a second after the last time
  deliver(5, 1s);
  deliver(9, 1s);  // within five seconds of the line: counted, not logged
  deliver(12, 5s); // logged with the total
  shutdown_capture(state);
  loop.join();
  EXPECT_EQ(state.queue->depth(), 5u);
  EXPECT_EQ(fmt::format("{:.6f}", state.queue->recv_timeout(0ns)->time), "1700000000.123457");
  EXPECT_EQ(state.counters->kernel_dropped.load(), 12u);
  const std::string log = debug_log_of(fake);
  EXPECT_NE(log.find("[CAPTURE-DROP] capture buffer full: kernel_dropped_total=5\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("kernel_dropped_total=9"), std::string::npos) << log;
  EXPECT_NE(log.find("[CAPTURE-DROP] capture buffer full: kernel_dropped_total=12\n"),
            std::string::npos)
      << log;
}

TEST(ReceiveLoop, AReceiveFailureReconnectsAfterOneTwoFourFiveAndFiveSeconds) {
  FakePlatform fake;
  const DebugLines debug(fake);
  const DriverError refused{1450, "no resources"};
  fake.packet_source.script_opens({std::nullopt, refused, refused, refused, refused});
  CaptureState state = running_state();
  fake.packet_source.push_receive_error({31, "device gone"});
  std::thread loop = start_receive_loop(state);
  bool woke = true;
  for (int i = 0; i < 5 && woke; ++i)
    woke = fake.clock.run_to_next_wake();
  fake.packet_source.wait_until_idle();
  const bool slot_filled = state.handle->handle != nullptr;
  shutdown_capture(state);
  loop.join();
  ASSERT_TRUE(woke) << "the loop slept five times";
  EXPECT_TRUE(slot_filled) << "the new handle is in the slot";
  EXPECT_EQ(fake.clock.sleeps(), (std::vector<Nanos>{1s, 2s, 4s, 5s, 5s}));
  const std::vector<std::string> calls = calls_of(fake);
  std::string joined;
  for (const auto& c : calls)
    joined += "call " + c + "\n";
  EXPECT_NE(joined.find("call set_param queue_length 16384\ncall close\ncall open"),
            std::string::npos)
      << "the failed handle is closed before the first reconnection\n"
      << joined;
  EXPECT_NE(joined.find("call shutdown\ncall close\n"), std::string::npos) << joined;
  const std::string log = debug_log_of(fake);
  for (const char* line : {"WinDivert capture started",
                           "WinDivert receive failed: device gone (os error 31); "
                           "auto-reconnecting",
                           "WinDivert reconnect failed: no resources (os error 1450); retry in 1s",
                           "WinDivert reconnect failed: no resources (os error 1450); retry in 5s",
                           "WinDivert capture reconnected", "WinDivert capture stopped"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(ReceiveLoop, AStopDuringTheReconnectionEndsTheLoopWithoutAHandle) {
  FakePlatform fake;
  fake.packet_source.script_opens({std::nullopt}, DriverError{1450, "no resources"});
  CaptureState state = running_state();
  fake.packet_source.push_receive_error({31, "device gone"});
  std::thread loop = start_receive_loop(state);
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
  shutdown_capture(state);
  ASSERT_TRUE(fake.clock.run_to_next_wake());
  loop.join();
  EXPECT_EQ(calls_of(fake),
            (std::vector<std::string>{kOpenCall, "set_param queue_length 16384", "close"}));
}

TEST(Watchdog, ForcesAReconnectionAfterTwoSilentChecksAndNeverBeforeAPacket) {
  FakePlatform fake;
  CaptureState state = running_state();
  std::thread watchdog([&state] { capture_watchdog(state); });
  auto check = [&](std::size_t n) { // the n-th check, done once the watchdog sleeps again
    ASSERT_TRUE(fake.clock.run_to_next_wake());
    ASSERT_TRUE(fake.clock.wait_for_sleeps(n + 1));
  };
  auto shutdowns = [&] { return std::ranges::count(calls_of(fake), std::string("shutdown")); };
  for (std::size_t n = 1; n <= 6; ++n)
    check(n); // 90 s without any packet since the open: never silent
  EXPECT_EQ(shutdowns(), 0);
  state.last_packet->at = fake.clock.monotonic();
  for (std::size_t n = 7; n <= 10; ++n)
    check(n); // 60 s after the packet: the first silent check
  EXPECT_EQ(shutdowns(), 0);
  check(11); // 75 s: the second in a row
  EXPECT_EQ(shutdowns(), 1);
  EXPECT_FALSE(state.last_packet->at) << "cleared, so the next checks wait for a packet";
  for (std::size_t n = 12; n <= 16; ++n)
    check(n);
  EXPECT_EQ(shutdowns(), 1);
  state.running->store(false);
  ASSERT_TRUE(fake.clock.run_to_next_wake());
  watchdog.join();
}

TEST(OpenCapture, ExplainsARefusedOpenAndShutsDownWhatItOpened) {
  FakePlatform fake;
  fake.packet_source.script_opens({DriverError{5, "denied"}, std::nullopt});
  CaptureThreads capture(std::make_shared<PacketQueue>(4));
  auto refused = capture.open();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "administrator privileges are required (Windows error 5: denied (os "
                             "error 5))");
  EXPECT_FALSE(capture.state.running->load());
  ASSERT_TRUE(capture.open());
  fake.packet_source.push_packet(marker_packet(1));
  fake.packet_source.wait_until_idle();
  EXPECT_EQ(capture.state.queue->depth(), 1u);
  capture.close(); // returns once the receive loop has closed its handle
  EXPECT_EQ(calls_of(fake),
            (std::vector<std::string>{kOpenCall, kOpenCall, "set_param queue_length 16384",
                                      "shutdown", "close"}));
}

// Dropping the threads' owner ends both at once, whatever they were waiting for: the receive
// loop for a packet, the watchdog for its next check.
TEST(OpenCapture, DroppingTheCaptureStopsAndJoinsItsThreads) {
  FakePlatform fake;
  std::optional<CaptureThreads> capture(std::in_place, std::make_shared<PacketQueue>(4));
  ASSERT_TRUE(capture->open());
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1)) << "the watchdog waits for its first check";
  capture.reset();
  EXPECT_EQ(calls_of(fake).back(), "close");
  EXPECT_EQ(fake.clock.sleeps().size(), 1u) << "no check ran";
}

TEST(DispatchLoop, AThrowingDispatchCostsOnlyItsPacket) {
  FakePlatform fake;
  DispatchShared shared;
  shared.queue = std::make_shared<PacketQueue>(kCaptureQueueCapacity);
  shared.running->store(true);
  for (std::uint32_t seq : {1, 2, 3}) {
    CapturedPacket p;
    p.sequence = seq;
    p.payload = {1};
    shared.queue->try_send(p);
  }
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  std::vector<std::uint32_t> dispatched;
  packet_dispatch_loop(shared, [&](DispatcherState&, LockedStream&, const CapturedPacket& p,
                                   std::chrono::nanoseconds) {
    if (p.sequence == 2) throw std::runtime_error("bad message");
    dispatched.push_back(p.sequence);
    if (p.sequence == 3) shared.running->store(false);
  });
  EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_NE(testing::read_file(fake.paths.exe.parent_path() / "crash.log")
                .find("[DISPATCH] packet processing panicked -> packet skipped\n"),
            std::string::npos);
}

// A dispatch thread that fell behind hands each packet on at the instant it was taken in, so
// that its stream's gaps and stalls age by the traffic's timing and not by the backlog.
TEST(DispatchLoop, APacketThatWaitedInTheQueueIsDispatchedAtTheInstantItWasTakenIn) {
  FakePlatform fake;
  fake.clock.advance(10s);
  const double wall = static_cast<double>(fake.clock.wall_ms()) / 1000;
  struct Case {
    double waited_s; // the packet's stamp this long before the wall clock
    Nanos at;        // the instant its dispatch gets
  };
  const std::vector<Case> cases = {
      {60.0, 8s},           // the wall clock set forward meanwhile: at most 2 s counts
      {0.300, 10s - 300ms}, // a backlog: the 250 ms gap timeout must not count it
      {0.290, 10s - 290ms},
      {0.295, 10s - 290ms}, // stamped before the one dispatched ahead of it: not earlier
      {0.0, 10s},
      {-5.0, 10s}}; // stamped ahead of the wall clock (set back meanwhile): now
  DispatchShared shared;
  shared.queue = std::make_shared<PacketQueue>(kCaptureQueueCapacity);
  shared.running->store(true);
  for (const Case& c : cases) {
    CapturedPacket p;
    p.payload = {1};
    p.time = wall - c.waited_s;
    shared.queue->try_send(p);
  }
  std::vector<Nanos> instants;
  packet_dispatch_loop(shared,
                       [&](DispatcherState&, LockedStream&, const CapturedPacket&, Nanos now) {
                         instants.push_back(now);
                         if (instants.size() == cases.size()) shared.running->store(false);
                       });
  ASSERT_EQ(instants.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(static_cast<double>(instants[i].count()), static_cast<double>(cases[i].at.count()),
                1e6); // within the wall's 1 ms
  }
}

TEST(Supervisor, RetriesAfterThreeToSixtySecondsAndRepairsOnceOn1450) {
  FakePlatform fake;
  const DebugLines debug(fake);
  std::ofstream(fake.paths.exe.parent_path() / "WinDivert64.sys") << "driver";
  fake.packet_source.script_opens({}, DriverError{1450, "no resources"});
  {
    CaptureSession session(std::make_shared<testing::RecordingSink>());
    session.supervise();
    for (int i = 0; i < 7; ++i)
      ASSERT_TRUE(fake.clock.run_to_next_wake()) << i;
    ASSERT_TRUE(fake.clock.wait_for_sleeps(8));
    EXPECT_FALSE(session.started());
  } // the session stops its supervisor in the middle of its wait
  EXPECT_EQ(fake.clock.sleeps(), (std::vector<Nanos>{3s, 6s, 12s, 24s, 48s, 60s, 60s, 60s}));
  EXPECT_EQ(std::ranges::count(fake.driver_service.calls(), std::string("open_manager")), 1);
  const std::string log = debug_log_of(fake);
  const auto once = log.find("[CAPTURE] 1450 seen: attempting driver service rebuild (one-shot)");
  ASSERT_NE(once, std::string::npos) << log;
  EXPECT_EQ(log.find("1450 seen", once + 20), std::string::npos) << "one repair only";
  EXPECT_NE(log.find("[CAPTURE] driver service rebuild failed: the system has insufficient "
                     "resources to load the driver (Windows error 1450: no resources (os error "
                     "1450))"),
            std::string::npos);
  EXPECT_NE(log.find("[CAPTURE] start failed: the system has insufficient resources to load the "
                     "driver (Windows error 1450: no resources (os error 1450)); retry in 60s"),
            std::string::npos);
  EXPECT_EQ(log.find("[CAPTURE] direction monitor started"), std::string::npos);
}

TEST(Supervisor, AStartedCaptureFeedsTheDispatcherAndCleansUpEveryThirtySeconds) {
  FakePlatform fake;
  const DebugLines debug(fake);
  // Every line the session's threads write on their own schedule is awaited before the log
  // is read, so no line races the reading.
  const std::vector<std::string> lines{
      "WinDivert capture started", "WinDivert capture candidate detected: 7777-50000",
      "[CAPTURE] direction monitor started",
      // The dispatch thread may stamp the marker before or after the clock moves on, so the
      // marker list may or may not be left.
      "[DISPATCH] cleanup tick: removed=0 (idle>30s) | remaining combat=0 nickname=0 "
      "magic_keys="};
  {
    CaptureSession session(std::make_shared<testing::RecordingSink>());
    EXPECT_FALSE(running_capture_store()) << "a session publishes its store when it starts";
    EXPECT_EQ(running_ping_state(), session.ping());
    session.supervise();
    fake.packet_source.push_packet(marker_packet(1));
    fake.packet_source.wait_until_idle();
    // The watchdog sleeps 15 s at a time, the clean-up loop 30 s: two wake-ups bring the
    // clock to the first clean-up tick.
    ASSERT_TRUE(fake.clock.wait_for_sleeps(2));
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(fake.clock.run_to_next_wake());
    const bool all_written = testing::wait_until([&] {
      const std::string log = debug_log_of(fake);
      return std::ranges::all_of(
          lines, [&](const std::string& line) { return log.find(line) != std::string::npos; });
    });
    EXPECT_TRUE(all_written) << debug_log_of(fake);
    EXPECT_TRUE(session.started());
    EXPECT_EQ(running_capture_store(), session.store());
    EXPECT_EQ(running_decode_diagnostics(), session.diagnostics());
  } // the session stops and joins every thread it started
  EXPECT_FALSE(running_capture_store());
  EXPECT_FALSE(running_ping_state());
  EXPECT_EQ(calls_of(fake).back(), "close") << "the receive loop closed its handle";
  const std::string log = debug_log_of(fake);
  EXPECT_NE(log.find("WinDivert capture stopped"), std::string::npos) << log;
}

// A session made and dropped again and again leaves nothing behind: each starts afresh.
TEST(Supervisor, EachSessionStartsAFreshCapture) {
  FakePlatform fake;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CaptureSession session(std::make_shared<testing::RecordingSink>());
    ASSERT_TRUE(session.start());
    EXPECT_TRUE(session.start()) << "a started session starts nothing more";
    EXPECT_EQ(session.store()->generation, 0u);
    EXPECT_EQ(session.diagnostics()->hits.seen.load(), 0u);
    EXPECT_EQ(session.receive_counters()->queue_dropped.load(), 0u);
  }
  EXPECT_EQ(fake.packet_source.opens(), 3);
}

} // namespace
} // namespace qnvx::capture
