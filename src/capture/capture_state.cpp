#include "capture/capture_state.h"

#include "capture/receive_loop.h"
#include "platform/thread.h"

namespace qnvx::capture {

void shutdown_slot_handle(HandleSlot& slot) {
  std::lock_guard lock(slot.mutex);
  if (slot.handle) slot.handle->shutdown();
}

void release_handle(HandleSlot& slot, SharedHandle& handle) {
  {
    std::lock_guard lock(slot.mutex);
    if (slot.handle == handle) slot.handle.reset();
  }
  handle.reset();
}

void clear_instant(InstantSlot& slot) {
  std::lock_guard lock(slot.mutex);
  slot.at.reset();
}

void shutdown_capture(CaptureState& state) {
  state.running->store(false);
  std::lock_guard lock(state.handle->mutex);
  if (state.handle->handle) state.handle->handle->shutdown();
  state.handle->handle.reset();
}

Status open_capture(CaptureState& state) {
  shutdown_capture(state);
  auto handle = open_divert_handle();
  if (!handle) return fail(describe_open_error(handle.error()));
  {
    std::lock_guard lock(state.handle->mutex);
    state.handle->handle = *handle;
  }
  state.running->store(true);
  clear_instant(*state.last_packet);
  // Both threads hold only the shared parts of the state and end on their own once running
  // is cleared, so nothing needs to join them.
  platform::spawn_thread("capture-receive", [state, handle = *handle](std::stop_token) mutable {
    packet_receive_loop(state, std::move(handle));
  }).detach();
  platform::spawn_thread("capture-watchdog", [state](std::stop_token) {
    capture_watchdog(state);
  }).detach();
  return {};
}

} // namespace qnvx::capture
