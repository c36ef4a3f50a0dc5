#include "capture/receive_loop.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/debug_log.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using Nanos = std::chrono::nanoseconds;

constexpr Nanos kSweepEvery = 1s;
constexpr Nanos kCandidateFor = 30s;
constexpr auto kDropLogEvery = 5000ms;
constexpr Nanos kFirstReconnectWait = 1s;
constexpr Nanos kLongestReconnectWait = 5s;
constexpr Nanos kWatchdogEvery = 15s;
constexpr Nanos kSilentAfter = 60s;

Nanos now() {
  return platform::clock().monotonic();
}

std::uint32_t pair_key(const TcpSegmentView& s) {
  const auto [lower, higher] = std::minmax(s.source_port, s.destination_port);
  return std::uint32_t{lower} << 16 | higher;
}

void set_instant(InstantSlot& slot, Nanos at) {
  std::lock_guard lock(slot.mutex);
  slot.at = at;
}

// A drop line goes out for the first drop and then at most every 5 s.
struct DropLog {
  Nanos loop_start;
  std::optional<std::chrono::milliseconds> last_line;

  bool due() {
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(now() - loop_start);
    if (last_line && at - *last_line < kDropLogEvery) return false;
    last_line = at;
    return true;
  }
};

void note_queue_drop(DropLog& log, ReceiveCounters& counters, const PacketQueue& queue) {
  const std::uint64_t n = counters.queue_dropped.fetch_add(1, std::memory_order_relaxed) + 1;
  if (log.due() && base::DEBUG_MODE)
    base::debug_log("[CAPTURE-DROP] queue full: dropped_total={} depth={}", n, queue.depth());
}

// The driver's own drops: read once a second, since asking the kernel costs a system call.
struct KernelDrops {
  Nanos last_read;
  std::uint64_t handle_total = 0; // what the current handle reported last
  DropLog log;

  void read(platform::CaptureHandle& handle, ReceiveCounters& counters, Nanos at) {
    if (at - last_read < kSweepEvery) return;
    last_read = at;
    const auto total = handle.kernel_drops();
    if (!total || *total <= handle_total) return;
    const std::uint64_t n =
        counters.kernel_dropped.fetch_add(*total - handle_total) + (*total - handle_total);
    handle_total = *total;
    if (log.due() && base::DEBUG_MODE)
      base::debug_log("[CAPTURE-DROP] capture buffer full: kernel_dropped_total={}", n);
  }
};

bool keeps_running(const CaptureState& state, const platform::Stop& stop) {
  return state.running->load() && !stop.stop_requested();
}

// Opens a new handle with a growing back-off; null when running was cleared, or a stop
// requested, meanwhile.
SharedHandle reconnect(const CaptureState& state, const platform::Stop& stop) {
  Nanos wait = kFirstReconnectWait;
  while (keeps_running(state, stop)) {
    if (!platform::clock().sleep_unless_stopped(wait, stop) || !state.running->load()) break;
    auto handle = open_divert_handle();
    if (handle) {
      std::lock_guard lock(state.handle->mutex);
      state.handle->handle = *handle;
      if (base::DEBUG_MODE) base::debug_log_str("WinDivert capture reconnected");
      return *handle;
    }
    if (base::DEBUG_MODE)
      base::debug_log("WinDivert reconnect failed: {}; retry in {}",
                      platform::os_error_form(handle.error()), seconds_debug_form(wait));
    wait = std::min(wait * 2, kLongestReconnectWait);
  }
  return nullptr;
}

} // namespace

bool is_tls_record_header(std::span<const std::uint8_t> p) {
  return p.size() >= 3 && (p[0] & 0xFC) == 0x14 && p[1] == 3 && p[2] <= 4;
}

bool carries_marker(std::span<const std::uint8_t> payload) {
  const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
  const std::string_view marker(reinterpret_cast<const char*>(MARKER_BYTES.data()),
                                MARKER_BYTES.size());
  return bytes.find(marker) != std::string_view::npos;
}

std::optional<TcpSegmentView> select_packet(CandidatePairs& pairs,
                                            std::span<const std::uint8_t> packet, Nanos at) {
  auto segment = parse_ipv4_tcp(packet, &pairs.fragments_dropped);
  if (!segment || is_tls_record_header(segment->payload)) return std::nullopt;
  const std::uint32_t key = pair_key(*segment);
  if (at - pairs.last_sweep >= kSweepEvery) {
    std::erase_if(pairs.last_marker, [at](const auto& p) { return at - p.second > kCandidateFor; });
    pairs.last_sweep = at;
  }
  if (carries_marker(segment->payload)) {
    auto [it, added] = pairs.last_marker.try_emplace(key, at);
    if (added && base::DEBUG_MODE)
      base::debug_log("WinDivert capture candidate detected: {}-{}", key >> 16, key & 0xFFFF);
    it->second = at;
  } else if (!pairs.last_marker.contains(key)) {
    return std::nullopt;
  }
  return segment;
}

void packet_receive_loop(CaptureState state, SharedHandle handle, platform::Stop stop) {
  std::vector<std::uint8_t> buffer(kReceiveBufferBytes);
  CandidatePairs pairs(now());
  DropLog queue_drops{now(), std::nullopt};
  KernelDrops kernel_drops{now(), 0, {now(), std::nullopt}};
  if (base::DEBUG_MODE) base::debug_log_str("WinDivert capture started");
  while (handle && keeps_running(state, stop)) {
    auto received = handle->receive(buffer);
    if (received) {
      const Nanos at = now();
      set_instant(*state.last_packet, at);
      auto segment = select_packet(pairs, std::span(buffer).first(received->size), at);
      if (segment && !state.queue->try_send(to_captured_packet(*segment, received->captured_at)))
        note_queue_drop(queue_drops, *state.counters, *state.queue);
      kernel_drops.read(*handle, *state.counters, at);
      continue;
    }
    if (!keeps_running(state, stop)) break;
    if (base::DEBUG_MODE)
      base::debug_log("WinDivert receive failed: {}; auto-reconnecting",
                      platform::os_error_form(received.error()));
    release_handle(*state.handle, handle);
    clear_instant(*state.last_packet);
    pairs.last_marker.clear();
    handle = reconnect(state, stop);
    kernel_drops.handle_total = 0;
  }
  if (handle) release_handle(*state.handle, handle);
  if (base::DEBUG_MODE) base::debug_log_str("WinDivert capture stopped");
}

void capture_watchdog(CaptureState state, platform::Stop stop) {
  bool previous_silent = false;
  while (keeps_running(state, stop)) {
    if (!platform::clock().sleep_unless_stopped(kWatchdogEvery, stop) || !state.running->load())
      break;
    bool silent = false;
    {
      std::lock_guard lock(state.last_packet->mutex);
      silent = state.last_packet->at && now() - *state.last_packet->at >= kSilentAfter;
    }
    if (!(silent && previous_silent)) {
      previous_silent = silent;
      continue;
    }
    if (base::DEBUG_MODE)
      base::debug_log("WinDivert silent for >{}; forcing capture reconnect",
                      seconds_debug_form(kSilentAfter));
    shutdown_slot_handle(*state.handle);
    clear_instant(*state.last_packet);
    previous_silent = false;
  }
}

} // namespace qnvx::capture
