// capture_state.h - one running capture: its queue, its running flag, the driver handle, the
// time of the last packet and the receive loop's counters, shared by the receive loop and
// the watchdog; and CaptureThreads, which owns the two threads.
//
// The handle slot has the rule that makes it safe to shut a handle down from another
// thread: shutdown() is called only while holding the slot's mutex, and a handle is taken
// out of the slot, under that mutex, before its owner closes it. The receive loop owns the
// handle it receives on; the slot lets the watchdog and shutdown_capture reach it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "capture/capture_driver.h"
#include "capture/packet_queue.h"
#include "platform/thread.h"

namespace qnvx::capture {

struct HandleSlot {
  std::mutex mutex;
  SharedHandle handle;
};

struct InstantSlot {
  std::mutex mutex;
  std::optional<std::chrono::nanoseconds> at; // monotonic
};

// What the receive loop of one capture counts, over all its reconnections.
struct ReceiveCounters {
  std::atomic<std::uint64_t> queue_dropped{0}; // DROPPED_PACKETS: refused by the full queue
  // KERNEL_DROPPED_PACKETS: lost by the capture driver before the loop could take them, over
  // the handles of this capture (read from the handle at most once a second).
  std::atomic<std::uint64_t> kernel_dropped{0};
};

struct CaptureState {
  std::shared_ptr<PacketQueue> queue;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<HandleSlot> handle = std::make_shared<HandleSlot>();
  std::shared_ptr<InstantSlot> last_packet = std::make_shared<InstantSlot>();
  std::shared_ptr<ReceiveCounters> counters = std::make_shared<ReceiveCounters>();
};

// Clears running and shuts the slot's handle down (the receive loop then closes it).
void shutdown_capture(CaptureState& state);

// The receive loop and the watchdog of one capture, with the state they share. Dropping it
// closes the capture.
class CaptureThreads {
public:
  explicit CaptureThreads(std::shared_ptr<PacketQueue> queue);
  ~CaptureThreads();
  CaptureThreads(const CaptureThreads&) = delete;
  CaptureThreads& operator=(const CaptureThreads&) = delete;

  // Closes the capture it had, opens a new handle and starts the receive loop and the
  // watchdog; gives the explanation of the open error when the driver does not open.
  Status open();
  // Shuts the handle down, which ends a receive that waits, and asks both threads to stop,
  // which wakes their sleeps; returns once both have ended (the receive loop closes its
  // handle first).
  void close();

  CaptureState state;

private:
  platform::StoppableThread receive_;
  platform::StoppableThread watchdog_;
};

// Shuts down the handle in the slot, if any, holding the slot's mutex.
void shutdown_slot_handle(HandleSlot& slot);

// Empties the slot when it holds `handle`, then closes this owner's reference to it.
void release_handle(HandleSlot& slot, SharedHandle& handle);

void clear_instant(InstantSlot& slot);

} // namespace qnvx::capture
