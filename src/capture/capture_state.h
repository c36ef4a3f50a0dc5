// capture_state.h - one running capture: its queue, its running flag, the driver handle and
// the time of the last packet, shared by the receive loop and the watchdog.
//
// The handle slot has the rule that makes it safe to shut a handle down from another
// thread: shutdown() is called only while holding the slot's mutex, and a handle is taken
// out of the slot, under that mutex, before its owner closes it. The receive loop owns the
// handle it receives on; the slot lets the watchdog and shutdown_capture reach it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "capture/capture_driver.h"
#include "capture/packet_queue.h"

namespace qnvx::capture {

struct HandleSlot {
  std::mutex mutex;
  SharedHandle handle;
};

struct InstantSlot {
  std::mutex mutex;
  std::optional<std::chrono::nanoseconds> at; // monotonic
};

struct CaptureState {
  std::shared_ptr<PacketQueue> queue;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<HandleSlot> handle = std::make_shared<HandleSlot>();
  std::shared_ptr<InstantSlot> last_packet = std::make_shared<InstantSlot>();
};

// Clears running and shuts the slot's handle down (the receive loop then closes it).
void shutdown_capture(CaptureState& state);

// Stops the previous capture, opens a new handle and starts the receive loop and the
// watchdog; gives the explanation of the open error when the driver does not open.
Status open_capture(CaptureState& state);

// Shuts down the handle in the slot, if any, holding the slot's mutex.
void shutdown_slot_handle(HandleSlot& slot);

// Empties the slot when it holds `handle`, then closes this owner's reference to it.
void release_handle(HandleSlot& slot, SharedHandle& handle);

void clear_instant(InstantSlot& slot);

} // namespace qnvx::capture
