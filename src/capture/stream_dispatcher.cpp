#include "capture/stream_dispatcher.h"

#include "capture/dispatch_threads.h"
#include "platform/thread.h"

namespace qnvx::capture {

StreamDispatcher::StreamDispatcher(std::shared_ptr<PacketQueue> queue,
                                   std::shared_ptr<CaptureStore> store) {
  shared.queue = std::move(queue);
  shared.state->state.store = std::move(store);
}

StreamDispatcher::~StreamDispatcher() {
  stop_dispatch_thread(*this);
}

void start_dispatch_thread(StreamDispatcher& dispatcher) {
  if (dispatcher.shared.running->exchange(true)) return;
  std::jthread thread =
      platform::spawn_thread("packet-dispatch", [shared = dispatcher.shared](std::stop_token) {
        packet_dispatch_loop(shared);
      });
  std::lock_guard lock(dispatcher.thread_mutex);
  dispatcher.dispatch_thread = std::move(thread);
}

void stop_dispatch_thread(StreamDispatcher& dispatcher) {
  dispatcher.shared.running->store(false);
  dispatcher.shared.queue->close(); // wakes the loop now instead of at its next time-out
  std::optional<std::jthread> thread;
  {
    std::lock_guard lock(dispatcher.thread_mutex);
    thread.swap(dispatcher.dispatch_thread);
  }
  if (thread && thread->joinable()) thread->join();
  std::unique_lock lock(dispatcher.shared.locked->mutex);
  dispatcher.shared.locked->key.reset();
}

// Until streams are decoded, a dispatched packet is consumed and nothing else.
void dispatch_packet(DispatcherState&, LockedStream&, const CapturedPacket&) {}

std::vector<std::string> prune_idle_streams(StreamDispatcher&, std::chrono::nanoseconds) {
  return {};
}

StreamCounts stream_counts(StreamDispatcher&) {
  return {};
}

} // namespace qnvx::capture
