// capture_supervisor.h - the capture session: starting the capture, keeping at it until it
// runs, and owning every thread of it.
//
// A CaptureSession owns one capture for its life: its capture store, its latency measurement
// (ping.h), its health cache (capture_health.h) and what start() builds: the queue (4000
// packets), the stream dispatcher with its dispatch thread, and the capture with its receive
// loop and watchdog; then the clean-up loop. Every decoding context hands what it decodes to
// `sink`. supervise() starts the supervisor thread, which retries a failed start forever,
// waiting 3 s, then twice as long each time up to 60 s, and repairs the driver once when a
// start fails with error 1450. It ends after the first successful start; the capture then
// stays up for the life of the session. Dropping the session stops every one of its threads
// (each wait ends at the stop, the capture's handle is shut down) and joins them.
//
// While it lives, the session publishes as the running capture's (running_capture.h): its
// latency and its health cache from its construction on, its store from its first start on,
// and its dispatcher's decoding diagnostics once a start succeeded.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "capture/capture_health.h"
#include "capture/capture_state.h"
#include "capture/game_events.h"
#include "capture/running_capture.h"
#include "capture/stream_dispatcher.h"
#include "platform/status.h"
#include "platform/thread.h"

namespace qnvx::capture {

class CaptureSession {
public:
  explicit CaptureSession(std::shared_ptr<GameEventSink> sink);
  // Stops and joins the supervisor, the clean-up loop, the receive loop, the watchdog and
  // the dispatch thread, in this order.
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // One start (start_capture): builds the pipeline and opens the capture; nothing of it is
  // kept when the capture does not open. A started session starts nothing more.
  Status start();
  // Starts the supervisor thread (capture_supervisor) unless it runs already.
  void supervise();

  bool started() const;
  const std::shared_ptr<CaptureStore>& store() const { return store_; }
  const std::shared_ptr<PingState>& ping() const { return ping_; }
  const std::shared_ptr<CaptureHealthCache>& health() const { return health_; }
  // The started capture's; null before.
  std::shared_ptr<DecodeDiagnostics> diagnostics() const;
  // The started capture's receive counters; null before.
  std::shared_ptr<ReceiveCounters> receive_counters() const;

private:
  void supervise_until_started(platform::Stop stop);

  const std::shared_ptr<GameEventSink> sink_;
  const std::shared_ptr<CaptureStore> store_ = new_capture_store();
  const std::shared_ptr<PingState> ping_ = std::make_shared<PingState>();
  const std::shared_ptr<CaptureHealthCache> health_ = std::make_shared<CaptureHealthCache>();
  const Published<PingState> published_ping_{ping_};
  const Published<CaptureHealthCache> published_health_{health_};

  mutable std::mutex mutex_; // over everything below
  std::optional<Published<CaptureStore>> published_store_;
  std::unique_ptr<StreamDispatcher> dispatcher_;
  std::unique_ptr<CaptureThreads> capture_;
  std::optional<Published<DecodeDiagnostics>> published_diagnostics_;
  platform::StoppableThread cleanup_;
  platform::StoppableThread supervisor_;
};

} // namespace qnvx::capture
