#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "base/seams.h"
#include "capture/capture_supervisor.h"
#include "capture/dispatch_threads.h"
#include "capture/receive_loop.h"
#include "child_process.h"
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

std::vector<std::string> calls_of(const FakePlatform& fake) {
  return fake.packet_source.calls();
}

Bytes marker_packet(std::uint8_t tag) {
  auto f = testing::parse_frames("tcp 10.0.0.5:50000 > 1.2.3.4:7777")->front();
  f.payload = {0x0E, 0x00, 0x36, tag};
  return testing::ipv4_packet(f);
}

void print_sleeps(const FakePlatform& fake) {
  for (auto s : fake.clock.sleeps())
    std::printf("sleep %llds\n", static_cast<long long>(
                                     std::chrono::duration_cast<std::chrono::seconds>(s).count()));
}

std::string debug_log_of(const FakePlatform& fake) {
  return testing::read_file(fake.paths.exe.parent_path() / "debug.log");
}

// Debug lines land beside the fake executable.
void log_to_files(const FakePlatform& fake) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  base::DEBUG_MODE = true;
}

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
  auto child = testing::run_in_child([] {
    FakePlatform fake;
    log_to_files(fake);
    DROPPED_PACKETS = 0; // the count of the run begins with this loop
    CaptureState state = running_state();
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
    std::printf("depth=%zu first=%d dropped=%llu\n%s", state.queue->depth() + 1,
                first ? first->payload[3] : -1, (unsigned long long)DROPPED_PACKETS.load(),
                debug_log_of(fake).c_str());
    return 0;
  });
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("depth=4000 first=0 dropped=3\n"), std::string::npos)
      << "the oldest packets stay";
  EXPECT_NE(child.output.find("[CAPTURE-DROP] queue full: dropped_total=1 depth=4000\n"),
            std::string::npos);
  EXPECT_EQ(child.output.find("dropped_total=2"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("[CAPTURE-DROP] queue full: dropped_total=3 depth=4000\n"),
            std::string::npos);
}

// The driver's stamp is the packet's capture time: a driver that hands packets over in
// batches would otherwise skew the latency by its batching. Its lost packets are asked for
// at most once a second and logged at most every five seconds.
TEST(ReceiveLoop, KeepsTheDriversStampsAndLogsWhatTheSystemDropped) {
  auto child = testing::run_in_child([] {
    FakePlatform fake;
    log_to_files(fake);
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
    const std::size_t depth = state.queue->depth();
    std::printf("time=%.6f depth=%zu total=%llu\n%s", state.queue->recv_timeout(0ns)->time, depth,
                (unsigned long long)KERNEL_DROPPED_PACKETS.load(), debug_log_of(fake).c_str());
    return 0;
  });
  ASSERT_EQ(child.exit_code, 0) << child.output;
  const std::string& out = child.output;
  EXPECT_NE(out.find("time=1700000000.123457 depth=5 total=12\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[CAPTURE-DROP] capture buffer full: kernel_dropped_total=5\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("kernel_dropped_total=9"), std::string::npos) << out;
  EXPECT_NE(out.find("[CAPTURE-DROP] capture buffer full: kernel_dropped_total=12\n"),
            std::string::npos)
      << out;
}

TEST(ReceiveLoop, AReceiveFailureReconnectsAfterOneTwoFourFiveAndFiveSeconds) {
  auto child = testing::run_in_child([] {
    FakePlatform fake;
    log_to_files(fake);
    const DriverError refused{1450, "no resources"};
    fake.packet_source.script_opens({std::nullopt, refused, refused, refused, refused});
    CaptureState state = running_state();
    fake.packet_source.push_receive_error({31, "device gone"});
    std::thread loop = start_receive_loop(state);
    for (int i = 0; i < 5; ++i)
      if (!fake.clock.run_to_next_wake()) return 2;
    fake.packet_source.wait_until_idle();
    const bool slot_filled = state.handle->handle != nullptr;
    shutdown_capture(state);
    loop.join();
    print_sleeps(fake);
    for (const auto& c : calls_of(fake))
      std::printf("call %s\n", c.c_str());
    std::printf("%s", debug_log_of(fake).c_str());
    return slot_filled ? 0 : 3;
  });
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("sleep 1s\nsleep 2s\nsleep 4s\nsleep 5s\nsleep 5s\ncall"),
            std::string::npos)
      << child.output;
  EXPECT_NE(child.output.find("call set_param queue_length 16384\ncall close\ncall open"),
            std::string::npos)
      << "the failed handle is closed before the first reconnection";
  EXPECT_NE(child.output.find("call shutdown\ncall close\n"), std::string::npos);
  for (const char* line : {"WinDivert capture started",
                           "WinDivert receive failed: device gone (os error 31); "
                           "auto-reconnecting",
                           "WinDivert reconnect failed: no resources (os error 1450); retry in 1s",
                           "WinDivert reconnect failed: no resources (os error 1450); retry in 5s",
                           "WinDivert capture reconnected", "WinDivert capture stopped"})
    EXPECT_NE(child.output.find(line), std::string::npos) << line;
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
            (std::vector<std::string>{"open tcp and ip", "set_param queue_length 16384", "close"}));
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
  auto child = testing::run_in_child([] {
    FakePlatform fake;
    fake.packet_source.script_opens({DriverError{5, "denied"}, std::nullopt});
    CaptureState state;
    state.queue = std::make_shared<PacketQueue>(4);
    auto refused = open_capture(state);
    std::printf("refused=%s running=%d\n", refused ? "" : refused.error().c_str(),
                int(state.running->load()));
    auto opened = open_capture(state);
    fake.packet_source.push_packet(marker_packet(1));
    fake.packet_source.wait_until_idle();
    std::printf("opened=%d queued=%zu\n", int(opened.has_value()), state.queue->depth());
    shutdown_capture(state);
    for (int i = 0; i < 500 && calls_of(fake).back() != "close"; ++i)
      std::this_thread::sleep_for(10ms);
    for (const auto& c : calls_of(fake))
      std::printf("call %s\n", c.c_str());
    return 0;
  });
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("refused=administrator privileges are required (Windows error 5: "
                              "denied (os error 5)) running=0\nopened=1 queued=1\n"),
            std::string::npos)
      << child.output;
  EXPECT_NE(child.output.find("call open tcp and ip\ncall open tcp and ip\ncall set_param "
                              "queue_length 16384\ncall shutdown\ncall close\n"),
            std::string::npos)
      << child.output;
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
  packet_dispatch_loop(shared, [&](DispatcherState&, LockedStream&, const CapturedPacket& p) {
    if (p.sequence == 2) throw std::runtime_error("bad message");
    dispatched.push_back(p.sequence);
    if (p.sequence == 3) shared.running->store(false);
  });
  EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_NE(testing::read_file(fake.paths.exe.parent_path() / "crash.log")
                .find("[DISPATCH] packet processing panicked -> packet skipped\n"),
            std::string::npos);
}

TEST(Supervisor, RetriesAfterThreeToSixtySecondsAndRepairsOnceOn1450) {
  auto child = testing::run_in_child([] {
    FakePlatform fake;
    log_to_files(fake);
    std::ofstream(fake.paths.exe.parent_path() / "WinDivert64.sys") << "driver";
    fake.packet_source.script_opens({}, DriverError{1450, "no resources"});
    std::thread([] { capture_supervisor(std::make_shared<testing::RecordingSink>()); }).detach();
    for (int i = 0; i < 7; ++i)
      if (!fake.clock.run_to_next_wake()) return 2;
    if (!fake.clock.wait_for_sleeps(8)) return 3;
    print_sleeps(fake);
    std::printf("managers=%d\n%s",
                int(std::ranges::count(fake.driver_service.calls(), std::string("open_manager"))),
                debug_log_of(fake).c_str());
    return 0;
  });
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("sleep 3s\nsleep 6s\nsleep 12s\nsleep 24s\nsleep 48s\nsleep 60s\n"
                              "sleep 60s\nsleep 60s\nmanagers=1\n"),
            std::string::npos)
      << child.output;
  const auto once = child.output.find("[CAPTURE] 1450 seen: attempting driver service rebuild "
                                      "(one-shot)");
  ASSERT_NE(once, std::string::npos);
  EXPECT_EQ(child.output.find("1450 seen", once + 20), std::string::npos) << "one repair only";
  EXPECT_NE(child.output.find("[CAPTURE] driver service rebuild failed: the system has "
                              "insufficient resources to load the driver (Windows error 1450: "
                              "no resources (os error 1450))"),
            std::string::npos);
  EXPECT_NE(child.output.find("[CAPTURE] start failed: the system has insufficient resources to "
                              "load the driver (Windows error 1450: no resources (os error "
                              "1450)); retry in 60s"),
            std::string::npos);
}

TEST(Supervisor, AStartedCaptureFeedsTheDispatcherAndCleansUpEveryThirtySeconds) {
  // Every line the supervisor's threads write on their own schedule is awaited before the
  // log is read, so no line races the reading.
  const std::vector<std::string> lines{
      "WinDivert capture started", "WinDivert capture candidate detected: 7777-50000",
      "[CAPTURE] direction monitor started",
      // The dispatch thread may stamp the marker before or after the clock moves on, so the
      // marker list may or may not be left.
      "[DISPATCH] cleanup tick: removed=0 (idle>30s) | remaining combat=0 nickname=0 "
      "magic_keys="};
  // The supervisor's capture stays up for the rest of its process: it runs in a child.
  auto child = testing::run_in_child([&lines] {
    FakePlatform fake;
    log_to_files(fake);
    std::thread([] { capture_supervisor(std::make_shared<testing::RecordingSink>()); }).detach();
    fake.packet_source.push_packet(marker_packet(1));
    fake.packet_source.wait_until_idle();
    // The watchdog sleeps 15 s at a time, the clean-up loop 30 s: two wake-ups bring the
    // clock to the first clean-up tick. The lines are awaited rather than a count of
    // sleeps, since the dispatch thread sleeps on the same clock at its own pace.
    if (!fake.clock.wait_for_sleeps(2)) return 2;
    for (int i = 0; i < 2; ++i)
      if (!fake.clock.run_to_next_wake()) return 2;
    const bool all_written = testing::wait_until([&] {
      const std::string log = debug_log_of(fake);
      return std::ranges::all_of(
          lines, [&](const std::string& line) { return log.find(line) != std::string::npos; });
    });
    std::printf("store=%d\n%s", int(capture_store() != nullptr), debug_log_of(fake).c_str());
    return all_written ? 0 : 3;
  });
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("store=1\n"), std::string::npos);
  for (const std::string& line : lines)
    EXPECT_NE(child.output.find(line), std::string::npos) << line << "\n" << child.output;
}

} // namespace
} // namespace qnvx::capture
