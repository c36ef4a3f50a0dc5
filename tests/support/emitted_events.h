// emitted_events.h - the page events a headless shell emitted through the event channel.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/ui_jobs.h"
#include "platform/headless_shell.h"

namespace qnvx::testing {

// Every event the shell emitted, as "event payload", once the event channel's worker has
// performed all the jobs posted before this call (it marks the point with an event of its
// own; marks are left out); empty after 10 s without the mark.
inline std::vector<std::string> emitted_events(platform::HeadlessShell& shell) {
  constexpr std::string_view kMark = "emitted-events-mark";
  static std::atomic<int> marks{0};
  const std::string mark = std::to_string(++marks);
  base::post_ui_job(base::EmitText{kMark, mark});
  const std::string seen_mark = std::string(kMark) + " \"" + mark + "\"";
  for (int wait = 0; wait < 1000; ++wait) {
    std::vector<std::string> events;
    bool marked = false;
    for (const auto& call : shell.calls()) {
      if (call.label != "*" || call.op != "emit") continue;
      marked = marked || call.detail == seen_mark;
      if (!call.detail.starts_with(kMark)) events.push_back(call.detail);
    }
    if (marked) return events;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

} // namespace qnvx::testing
