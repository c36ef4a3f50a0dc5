#include "capture/dispatch_threads.h"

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

} // namespace

void packet_dispatch_loop(const DispatchShared& shared, const PacketDispatch& dispatch) {
  {
    std::lock_guard lock(shared.state->mutex);
    prepare_corpus(*shared.state->state.diagnostics);
  }
  std::chrono::nanoseconds wait = kGapWake;
  while (shared.running->load()) {
    auto packet = shared.queue->recv_timeout(wait);
    std::lock_guard lock(shared.state->mutex);
    // One clock read a turn: the packet's instant is the sweep's.
    const std::chrono::nanoseconds now = platform::clock().monotonic();
    try {
      if (packet) dispatch(shared.state->state, *shared.locked, *packet, now);
      expire_stalled_gaps(shared.state->state, *shared.locked, kGapWake, now);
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
