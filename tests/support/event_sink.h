// event_sink.h - the events that the program's event channel emits, as a test reads them.
//
// The event channel's worker runs on a headless shell that records every emit. The worker
// lives as long as the process and may still emit while a test winds down, so the process
// has one sink (event_sink()) that is never destroyed. A test that starts with
// drained_event_sink() reads none of the events that earlier tests of the process left.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/ui_job_performer.h"
#include "base/ui_jobs.h"
#include "platform/headless_shell.h"

namespace qnvx::testing {

// One emitted event: its name and its payload as JSON text.
struct EmittedEvent {
  std::string name;
  std::string payload;

  bool operator==(const EmittedEvent&) const = default;
};

class EventSink {
public:
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // The events emitted since the last call, once every job posted before this call is done;
  // throws when the worker did not get there within ten seconds.
  std::vector<EmittedEvent> take() {
    const std::string marker = std::to_string(++markers_);
    base::post_ui_job(base::EmitText{kMarker, marker});
    const EmittedEvent expected{std::string(kMarker), "\"" + marker + "\""};
    std::unique_lock lock(mutex_);
    auto at = events_.end();
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] {
          return (at = std::ranges::find(events_, expected)) != events_.end();
        }))
      throw std::runtime_error("the event channel did not drain within ten seconds");
    // Jobs that ran after the marker stay for the next look.
    std::vector<EmittedEvent> before(std::make_move_iterator(events_.begin()),
                                     std::make_move_iterator(at));
    events_.erase(events_.begin(), at + 1);
    return before;
  }

private:
  friend EventSink& event_sink();

  EventSink()
      : shell_({{}, [this](std::string_view event, std::string_view payload) -> Status {
                  std::lock_guard lock(mutex_);
                  events_.push_back({std::string(event), std::string(payload)});
                  changed_.notify_all();
                  return {};
                }}) {}

  static constexpr std::string_view kMarker = "test-sink-marker";
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EmittedEvent> events_;
  int markers_ = 0;
  platform::HeadlessShell shell_;
};

// The process's sink; each call starts the event channel's worker on the sink's shell unless
// one runs already (a test that owned the channel stopped it).
inline EventSink& event_sink() {
  static EventSink* const sink = new EventSink();
  app::start_ui_jobs(sink->shell_);
  return *sink;
}

// The process's sink, once the jobs posted before the call are done and their events dropped.
inline EventSink& drained_event_sink() {
  EventSink& sink = event_sink();
  (void)sink.take();
  return sink;
}

} // namespace qnvx::testing
