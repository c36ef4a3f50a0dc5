// The packet rate the live capture path holds without kernel drops: the kernel, a libpcap
// live handle (platform::PcapSource), the receive loop with its filter, the packet queue and
// its consumer, which either only counts the packets (dispatch 0) or also hands them to the
// stream dispatcher, as the dispatch thread does (dispatch 1).
//
// The process moves into a network namespace of its own, which dies with it, so nothing of
// the machine's changes; there it makes a veth pair and captures on one end while a sender
// thread writes frames into the other through a packet socket: 100,000 IPv4 TCP segments of
// one server stream, each a 1,448-byte payload of whole messages: the marker message (so the
// receive loop keeps every segment), one message of two hits (the identity in the first)
// and a filler message. The frames are addressed to another Ethernet address than the
// capturing end's, so the namespace's stack drops them once the capture has its copy.
//
// The sender keeps to the rate argument (packets/s; 0: as fast as it can): it sends what is
// due, up to 64 frames a call, then sleeps 20 us (more, by the timer's slack), so at high
// rates the packets come in short bursts.
//
// Counters of each run: sent; sent/s, the rate achieved; received, the segments the receive
// loop kept (those the queue took and those it refused); kernel_drops, packets the capture
// handle had no room for (its kernel_drops()); queue_drops (the receive loop's
// DROPPED_PACKETS, counted afresh for each run's capture); unaccounted, packets sent but
// neither received nor counted as kernel drops; records, the damage records the meter got.
// The figure sought is the highest rate with no kernel and no queue drop.
//
// Needs root, for the namespace and the packet sockets; without it every run is skipped
// with the reason.

#include <thread>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "capture/capture_state.h"
#include "capture/dispatch_threads.h"
#include "capture/receive_loop.h"
#include "capture/stream_dispatcher.h"
#include "combat_stream.h"
#include "meter/meter_event_sink.h"
#include "platform/linux/pcap_source.h"
#include "platform/thread.h"

extern char** environ;

namespace {

using namespace qnvx;
using namespace std::chrono_literals;
using testing::Bytes;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPackets = 100'000;
constexpr std::size_t kPayloadBytes = 1'448;
constexpr const char* kCaptureEnd = "qnvx-capture";
constexpr const char* kSendEnd = "qnvx-send";
constexpr std::size_t kSendBatch = 64;
constexpr auto kPaceSleep = 20us;
constexpr auto kReceiverStart = 50ms; // the receive loop is waiting when the first packet comes
constexpr auto kDrainPoll = 10ms;
constexpr auto kDrainQuiet = 500ms; // no count moved this long after sending: all are in

using Frames = std::vector<std::vector<std::uint8_t>>;

// A message of opcode 00 36 of `bytes` bytes in all (125 to 16,380, so its length field
// takes two bytes); it only fills the segment.
Bytes filler_message(std::size_t bytes) {
  Bytes rest(bytes - 2, 0x11);
  rest[0] = 0x00;
  rest[1] = 0x36;
  return testing::framed(rest, 3);
}

const Frames& game_frames() {
  static const Frames frames = [] {
    bench::ServerStream stream{.server = {{203, 0, 113, 7}, 7777},
                               .client = {{192, 0, 2, 5}, 50'000}};
    const Bytes marker = bench::marker_message();
    Frames made;
    made.reserve(kPackets);
    for (std::size_t n = 0; n < kPackets; ++n) {
      const Bytes message =
          n == 0 ? testing::framed(testing::identity_message({}), 3) : bench::hits(n);
      Bytes payload = testing::concat({marker, message});
      const Bytes filler = filler_message(kPayloadBytes - payload.size());
      payload.insert(payload.end(), filler.begin(), filler.end());
      made.push_back(testing::ethernet_frame(bench::segment(stream, std::move(payload), 0)));
    }
    return made;
  }();
  return frames;
}

// Runs `argv` as a child process, which shares the calling thread's network namespace;
// whether it exited with 0.
bool run_program(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The sending end of the veth pair: a packet socket that receives nothing, and the end's
// interface index.
struct SendEnd {
  int socket = -1;
  int interface = 0;
};

std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::expected<SendEnd, std::string> make_veth_pair() {
  if (::unshare(CLONE_NEWNET) != 0)
    return std::unexpected(system_error("no network namespace of its own (run as root)"));
  const std::vector<std::vector<std::string>> commands{
      {"ip", "link", "add", kCaptureEnd, "type", "veth", "peer", "name", kSendEnd},
      {"ip", "link", "set", "lo", "up"},
      {"ip", "link", "set", kCaptureEnd, "up"},
      {"ip", "link", "set", kSendEnd, "up"}};
  for (const auto& command : commands)
    if (!run_program(command)) {
      std::string line;
      for (const std::string& word : command)
        line += (line.empty() ? "" : " ") + word;
      return std::unexpected("`" + line + "` failed in the benchmark's namespace");
    }
  SendEnd end{.socket = ::socket(AF_PACKET, SOCK_RAW, 0), // protocol 0: it receives nothing
              .interface = static_cast<int>(::if_nametoindex(kSendEnd))};
  if (end.socket < 0) return std::unexpected(system_error("no packet socket"));
  const int bypass = 1; // a veth has no queueing discipline worth passing through
  ::setsockopt(end.socket, SOL_PACKET, PACKET_QDISC_BYPASS, &bypass, sizeof bypass);
  return end;
}

// Made once, by the benchmarks' thread before it starts any other: the namespace is the
// calling thread's, and the threads it starts later inherit it. The socket stays open for
// the process's life.
const std::expected<SendEnd, std::string>& send_end() {
  static const auto end = make_veth_pair();
  return end;
}

struct Sending {
  std::uint64_t sent = 0;
  Clock::duration took{};
  std::optional<std::string> error;
};

// Sends `frames` at `rate` packets/s (0: as fast as the socket takes them).
Sending send_frames(const SendEnd& end, const Frames& frames, std::uint64_t rate) {
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(ETH_P_IP);
  to.sll_ifindex = end.interface;
  std::array<iovec, kSendBatch> pieces{};
  std::array<mmsghdr, kSendBatch> messages{};
  Sending sending;
  const Clock::time_point start = Clock::now();
  while (sending.sent < frames.size()) {
    std::uint64_t due = frames.size();
    if (rate != 0) {
      const auto elapsed = std::chrono::nanoseconds(Clock::now() - start).count();
      due = std::min<std::uint64_t>(due,
                                    static_cast<std::uint64_t>(elapsed) * rate / 1'000'000'000 + 1);
      if (due <= sending.sent) {
        std::this_thread::sleep_for(kPaceSleep);
        continue;
      }
    }
    const std::size_t batch = std::min<std::uint64_t>(kSendBatch, due - sending.sent);
    for (std::size_t i = 0; i < batch; ++i) {
      const std::vector<std::uint8_t>& frame = frames[sending.sent + i];
      pieces[i] = {const_cast<std::uint8_t*>(frame.data()), frame.size()};
      messages[i].msg_hdr = {.msg_name = &to,
                             .msg_namelen = sizeof to,
                             .msg_iov = &pieces[i],
                             .msg_iovlen = 1,
                             .msg_control = nullptr,
                             .msg_controllen = 0,
                             .msg_flags = 0};
    }
    const int n = ::sendmmsg(end.socket, messages.data(), static_cast<unsigned>(batch), 0);
    if (n > 0) {
      sending.sent += static_cast<std::uint64_t>(n);
    } else if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR) {
      std::this_thread::yield();
    } else {
      sending.error = system_error("sending failed");
      break;
    }
  }
  sending.took = Clock::now() - start;
  return sending;
}

struct RunFigures {
  Sending sending;
  std::uint64_t received = 0;
  std::uint64_t kernel_drops = 0;
  std::uint64_t queue_drops = 0;
  std::uint64_t records = 0;
};

// One run: a fresh capture handle, receive loop, queue and consumer, the frames sent at
// `rate`, and the counts once the last packet is in.
std::expected<RunFigures, std::string> run_live(const SendEnd& end, std::uint64_t rate,
                                                bool decode) {
  const Frames& frames = game_frames();
  platform::PcapSource source(kCaptureEnd);
  bench::PipelineServices services(&source);
  meter::MeterEngine& engine = *meter::meter_engine();
  const std::uint64_t records_before = meter::damage_records_seen(engine);
  auto handle = capture::open_divert_handle();
  if (!handle) return std::unexpected(capture::describe_open_error(handle.error()));

  capture::CaptureState capture{
      .queue = std::make_shared<capture::PacketQueue>(capture::kCaptureQueueCapacity)};
  std::optional<capture::StreamDispatcher> dispatcher;
  if (decode)
    dispatcher.emplace(capture.queue, capture::new_capture_store(),
                       std::make_shared<meter::MeterEventSink>());
  const capture::DispatchShared shared =
      dispatcher ? dispatcher->shared : capture::DispatchShared{.queue = capture.queue};
  std::atomic<std::uint64_t> taken{0};
  shared.running->store(true);
  platform::StoppableThread consumer =
      platform::spawn_thread("packet-dispatch", [&](platform::Stop) {
        capture::packet_dispatch_loop(
            shared, [&](capture::DispatcherState& state, capture::LockedStream& locked,
                        const capture::CapturedPacket& packet, std::chrono::nanoseconds now) {
              if (decode) capture::dispatch_packet(state, locked, packet, now);
              taken.fetch_add(1, std::memory_order_relaxed);
            });
      });
  {
    std::lock_guard lock(capture.handle->mutex);
    capture.handle->handle = *handle;
  }
  capture.running->store(true);
  platform::StoppableThread receiver =
      platform::spawn_thread("capture-receive", [capture, h = *handle](platform::Stop) mutable {
        capture::packet_receive_loop(capture, std::move(h));
      });
  std::this_thread::sleep_for(kReceiverStart);

  RunFigures figures{.sending = send_frames(end, frames, rate)};
  auto received = [&] { return taken.load() + capture.counters->queue_dropped.load(); };
  std::uint64_t seen = received();
  for (Clock::time_point moved = Clock::now();
       seen < figures.sending.sent && Clock::now() - moved < kDrainQuiet;) {
    std::this_thread::sleep_for(kDrainPoll);
    if (const std::uint64_t now = received(); now != seen) {
      seen = now;
      moved = Clock::now();
    }
  }
  capture::shutdown_capture(capture);
  receiver.join();
  shared.running->store(false);
  shared.queue->close();
  consumer.join();
  // The receive loop reads the drops only once a second; with it ended the handle's total
  // since it opened may be read here.
  const std::optional<std::uint64_t> kernel_drops = (*handle)->kernel_drops();

  if (figures.sending.error) return std::unexpected(*figures.sending.error);
  if (!kernel_drops) return std::unexpected(std::string("the capture handle counts no drops"));
  figures.received = received();
  figures.kernel_drops = *kernel_drops;
  figures.queue_drops = capture.counters->queue_dropped.load();
  figures.records = meter::damage_records_seen(engine) - records_before;
  return figures;
}

void BM_LiveCapture(benchmark::State& state) {
  const auto rate = static_cast<std::uint64_t>(state.range(0));
  const bool decode = state.range(1) != 0;
  const auto& end = send_end();
  if (!end) {
    state.SkipWithError(end.error().c_str());
    return;
  }
  for (auto _ : state) {
    const auto figures = run_live(*end, rate, decode);
    if (!figures) {
      state.SkipWithError(figures.error().c_str());
      break;
    }
    const double sent = static_cast<double>(figures->sending.sent);
    const double accounted = static_cast<double>(figures->received + figures->kernel_drops);
    state.counters["sent"] = sent;
    state.counters["sent/s"] = sent / std::chrono::duration<double>(figures->sending.took).count();
    state.counters["received"] = static_cast<double>(figures->received);
    state.counters["kernel_drops"] = static_cast<double>(figures->kernel_drops);
    state.counters["queue_drops"] = static_cast<double>(figures->queue_drops);
    state.counters["unaccounted"] = std::max(0.0, sent - accounted);
    state.counters["records"] = static_cast<double>(figures->records);
  }
}

BENCHMARK(BM_LiveCapture)
    ->ArgNames({"rate", "dispatch"})
    ->ArgsProduct({{20'000, 50'000, 75'000, 100'000, 150'000, 200'000, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
