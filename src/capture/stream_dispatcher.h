// stream_dispatcher.h - sorts the queued segments into streams and decodes the game's
// combat stream, on the one packet dispatch thread.
//
// The dispatch thread runs packet_dispatch_loop (dispatch_threads.h), which hands every
// packet to dispatch_packet with the state mutex held; the clean-up thread prunes idle
// streams under the same mutex. Lock order: state mutex, then the locked-stream lock.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_store.h"
#include "capture/packet_queue.h"

namespace qnvx::capture {

// The streams and their decoding pipelines.
struct DispatcherState {
  std::shared_ptr<CaptureStore> store;
};

// The key of the combat stream, when one is locked.
struct LockedStream {
  std::shared_mutex mutex;
  std::optional<std::string> key;
};

struct GuardedState {
  std::mutex mutex;
  DispatcherState state;
};

// What the dispatch thread shares with the dispatcher.
struct DispatchShared {
  std::shared_ptr<PacketQueue> queue;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<LockedStream> locked = std::make_shared<LockedStream>();
  std::shared_ptr<GuardedState> state = std::make_shared<GuardedState>();
};

// Owns the dispatch thread: dropping it stops the thread and joins it.
struct StreamDispatcher {
  StreamDispatcher(std::shared_ptr<PacketQueue> queue, std::shared_ptr<CaptureStore> store);
  ~StreamDispatcher();
  StreamDispatcher(const StreamDispatcher&) = delete;
  StreamDispatcher& operator=(const StreamDispatcher&) = delete;

  DispatchShared shared;
  std::mutex thread_mutex;
  std::optional<std::jthread> dispatch_thread;
};

// Starts packet_dispatch_loop unless it runs already.
void start_dispatch_thread(StreamDispatcher& dispatcher);
// Clears running, closes the queue, joins the thread and clears the locked stream.
void stop_dispatch_thread(StreamDispatcher& dispatcher);

// One segment through the streams; called with the state mutex held.
void dispatch_packet(DispatcherState& state, LockedStream& locked, const CapturedPacket& packet);

// Removes the streams idle for more than `idle`; gives their keys.
std::vector<std::string> prune_idle_streams(StreamDispatcher& dispatcher,
                                            std::chrono::nanoseconds idle);

struct StreamCounts {
  std::size_t combat = 0;
  std::size_t nickname = 0;
  std::size_t marker_keys = 0;
};
// The sizes of the combat and nickname context maps and of the marker map.
StreamCounts stream_counts(StreamDispatcher& dispatcher);

} // namespace qnvx::capture
