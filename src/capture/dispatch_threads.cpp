#include "capture/dispatch_threads.h"

#include <algorithm>

#include "base/crash_log.h"
#include "base/debug_log.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

// The longest wait for a packet while a stream waits for a missing segment: a gap whose stream
// went quiet is given up this soon after its timeout. Without one nothing is due before the
// next packet (a stop closes the queue, which ends the wait at once), so the thread sleeps on.
constexpr auto kGapWake = std::chrono::milliseconds(50);
constexpr auto kQuietWake = std::chrono::seconds(1);
constexpr auto kCleanupEvery = std::chrono::seconds(30);
constexpr auto kStreamIdle = std::chrono::seconds(30);
// The most a packet's wait in the queue counts for: a wall clock set forward while packets
// wait would otherwise age their gaps by the whole jump.
constexpr auto kLongestQueueWait = std::chrono::seconds(2);

// The monotonic instant at which `packet` was taken in: now less its wait in the queue as
// the wall clock tells it, never before the previous packet's instant. A dispatch thread that
// fell behind (a loaded machine) then judges gaps and stalls by the traffic's own timing, so
// a segment that waited in the queue behind its stream's next one fills its gap instead of
// finding it given up.
std::chrono::nanoseconds taken_in_at(const CapturedPacket& packet, std::chrono::nanoseconds now,
                                     std::chrono::nanoseconds previous) {
  const auto wall = std::chrono::duration<double, std::milli>(platform::clock().wall_ms());
  const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(
      wall - std::chrono::duration<double>(packet.time));
  const auto counted = std::clamp<std::chrono::nanoseconds>(waited, {}, kLongestQueueWait);
  return std::max(now - counted, previous);
}

} // namespace

void packet_dispatch_loop(const DispatchShared& shared, const PacketDispatch& dispatch) {
  {
    std::lock_guard lock(shared.state->mutex);
    prepare_corpus(*shared.state->state.diagnostics);
  }
  std::chrono::nanoseconds wait = kGapWake;
  std::chrono::nanoseconds last_taken_in{};
  std::chrono::nanoseconds waited_from = platform::clock().monotonic();
  while (shared.running->load()) {
    auto packet = shared.queue->recv_timeout(wait);
    std::lock_guard lock(shared.state->mutex);
    const std::chrono::nanoseconds woke = platform::clock().monotonic();
    // A wait that ended long past its time without a packet means the program stood still
    // (a paused or overloaded machine): what came meanwhile may still lie in the capture's
    // buffer, so the gaps are swept once the next turn has had the chance to take it in.
    const bool stood_still = !packet && woke - waited_from > wait + kGapWake;
    waited_from = woke;
    // The sweep of a turn with a packet runs at that packet's instant, so that no gap is
    // given up while segments taken in before its timeout still wait in the queue.
    std::chrono::nanoseconds now = woke;
    if (packet) now = last_taken_in = taken_in_at(*packet, woke, last_taken_in);
    try {
      if (packet) dispatch(shared.state->state, *shared.locked, *packet, now);
      if (!stood_still) expire_stalled_gaps(shared.state->state, *shared.locked, kGapWake, now);
      wait = gap_waiting(shared.state->state) ? kGapWake : kQuietWake;
    } catch (...) {
      // The block a panic writes, then the loop's own line; the next packet goes on.
      base::report_caught_panic("capture-dispatch");
      base::append_crash_log("[DISPATCH] packet processing panicked -> packet skipped\n");
    }
  }
}

void dispatch_cleanup_loop(StreamDispatcher& dispatcher, platform::Stop stop) {
  while (platform::clock().sleep_unless_stopped(kCleanupEvery, stop)) {
    const auto removed = prune_idle_streams(dispatcher, kStreamIdle);
    const StreamCounts left = stream_counts(dispatcher);
    if (base::DEBUG_MODE)
      base::debug_log("[DISPATCH] cleanup tick: removed={} (idle>30s) | remaining combat={} "
                      "nickname={} magic_keys={}",
                      removed.size(), left.combat, left.nickname, left.marker_keys);
  }
}

} // namespace qnvx::capture
