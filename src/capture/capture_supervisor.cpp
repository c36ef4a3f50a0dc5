#include "capture/capture_supervisor.h"

#include <chrono>

#include "base/debug_log.h"
#include "capture/capture_state.h"
#include "capture/dispatch_threads.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kFirstRetryWait = 3s;
constexpr std::chrono::seconds kLongestRetryWait = 60s;

} // namespace

Status start_capture(std::shared_ptr<GameEventSink> sink) {
  auto queue = std::make_shared<PacketQueue>(kCaptureQueueCapacity);
  auto dispatcher =
      std::make_shared<StreamDispatcher>(queue, obtain_capture_store(), std::move(sink));
  start_dispatch_thread(*dispatcher);
  CaptureState state;
  state.queue = queue;
  if (auto opened = open_capture(state); !opened) {
    stop_dispatch_thread(*dispatcher);
    return opened;
  }
  publish_decode_diagnostics(dispatcher->shared.state->state.diagnostics);
  // The clean-up loop holds the dispatcher, and the capture threads the capture state, for
  // the rest of the process: nothing stops a capture that has started.
  auto cleanup_running = std::make_shared<std::atomic<bool>>(true);
  platform::spawn_thread("dispatch-cleanup", [cleanup_running, dispatcher](std::stop_token) {
    dispatch_cleanup_loop(cleanup_running, dispatcher);
  }).detach();
  return {};
}

void capture_supervisor(std::shared_ptr<GameEventSink> sink) {
  std::chrono::seconds wait = kFirstRetryWait;
  bool repaired = false;
  for (;;) {
    auto started = start_capture(sink);
    if (started) break;
    const std::string& error = started.error();
    if (!repaired && error.find("1450") != std::string::npos) {
      if (base::DEBUG_MODE)
        base::debug_log_str("[CAPTURE] 1450 seen: attempting driver service rebuild (one-shot)");
      auto repair = repair_capture_driver();
      if (base::DEBUG_MODE) {
        if (repair)
          base::debug_log_str("[CAPTURE] driver service rebuild done; retrying capture");
        else
          base::debug_log("[CAPTURE] driver service rebuild failed: {}", repair.error());
      }
      repaired = true;
    }
    if (base::DEBUG_MODE)
      base::debug_log("[CAPTURE] start failed: {}; retry in {}", error, seconds_debug_form(wait));
    platform::clock().sleep_for(wait);
    wait = std::min(wait * 2, kLongestRetryWait);
  }
  if (base::DEBUG_MODE) base::debug_log_str("[CAPTURE] direction monitor started");
}

} // namespace qnvx::capture
