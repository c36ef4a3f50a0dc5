#include "capture/capture_supervisor.h"

#include <chrono>

#include "base/debug_log.h"
#include "capture/dispatch_threads.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kFirstRetryWait = 3s;
constexpr std::chrono::seconds kLongestRetryWait = 60s;

void stop_and_join(platform::StoppableThread& thread) {
  thread.request_stop();
  if (thread.joinable()) thread.join();
}

} // namespace

CaptureSession::CaptureSession(std::shared_ptr<GameEventSink> sink) : sink_(std::move(sink)) {}

CaptureSession::~CaptureSession() {
  // The supervisor may be inside start(), which takes the mutex: it goes first.
  stop_and_join(supervisor_);
  std::lock_guard lock(mutex_);
  stop_and_join(cleanup_);
  capture_.reset();
  dispatcher_.reset();
  published_diagnostics_.reset();
  published_store_.reset();
}

Status CaptureSession::start() {
  std::lock_guard lock(mutex_);
  if (capture_) return {};
  if (!published_store_) published_store_.emplace(store_);
  auto queue = std::make_shared<PacketQueue>(kCaptureQueueCapacity);
  auto dispatcher = std::make_unique<StreamDispatcher>(queue, store_, sink_, ping_);
  start_dispatch_thread(*dispatcher);
  auto capture = std::make_unique<CaptureThreads>(queue);
  // A capture that does not open goes with its dispatcher, which stops its thread.
  if (auto opened = capture->open(); !opened) return opened;
  published_diagnostics_.emplace(dispatcher->shared.state->state.diagnostics);
  dispatcher_ = std::move(dispatcher);
  capture_ = std::move(capture);
  // The clean-up loop is joined before the dispatcher goes.
  cleanup_ = platform::spawn_thread("dispatch-cleanup",
                                    [dispatcher = dispatcher_.get()](platform::Stop stop) {
                                      dispatch_cleanup_loop(*dispatcher, stop);
                                    });
  return {};
}

void CaptureSession::supervise() {
  if (supervisor_.joinable()) return;
  supervisor_ = platform::spawn_thread(
      "capture-supervisor", [this](platform::Stop stop) { supervise_until_started(stop); });
}

bool CaptureSession::started() const {
  std::lock_guard lock(mutex_);
  return capture_ != nullptr;
}

std::shared_ptr<DecodeDiagnostics> CaptureSession::diagnostics() const {
  std::lock_guard lock(mutex_);
  return dispatcher_ ? dispatcher_->shared.state->state.diagnostics : nullptr;
}

std::shared_ptr<ReceiveCounters> CaptureSession::receive_counters() const {
  std::lock_guard lock(mutex_);
  return capture_ ? capture_->state.counters : nullptr;
}

void CaptureSession::supervise_until_started(platform::Stop stop) {
  std::chrono::seconds wait = kFirstRetryWait;
  bool repaired = false;
  for (;;) {
    auto started = start();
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
    if (!platform::clock().sleep_unless_stopped(wait, stop)) return;
    wait = std::min(wait * 2, kLongestRetryWait);
  }
  if (base::DEBUG_MODE) base::debug_log_str("[CAPTURE] direction monitor started");
}

} // namespace qnvx::capture
