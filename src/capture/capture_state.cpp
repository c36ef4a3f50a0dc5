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

CaptureThreads::CaptureThreads(std::shared_ptr<PacketQueue> queue) {
  state.queue = std::move(queue);
}

CaptureThreads::~CaptureThreads() {
  close();
}

void CaptureThreads::close() {
  shutdown_capture(state);
  for (platform::StoppableThread* thread : {&receive_, &watchdog_}) {
    thread->request_stop();
    if (thread->joinable()) thread->join();
  }
}

Status CaptureThreads::open() {
  close();
  auto handle = open_divert_handle();
  if (!handle) return fail(describe_open_error(handle.error()));
  {
    std::lock_guard lock(state.handle->mutex);
    state.handle->handle = *handle;
  }
  state.running->store(true);
  clear_instant(*state.last_packet);
  receive_ = platform::spawn_thread("capture-receive",
                                    [state = state, handle = *handle](platform::Stop stop) mutable {
                                      packet_receive_loop(state, std::move(handle), stop);
                                    });
  watchdog_ = platform::spawn_thread(
      "capture-watchdog", [state = state](platform::Stop stop) { capture_watchdog(state, stop); });
  return {};
}

} // namespace qnvx::capture
