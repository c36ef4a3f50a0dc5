// delayed_calls.h - calls run later, one at a time, on one thread of their own.
//
// Time is the platform clock's, so tests drive the delays with a manual clock. A call may
// carry a key: a newer call of the same key takes the place of the one still waiting, which
// then never runs (a drag's many moves end in one save).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace qnvx::shell {

class DelayedCalls {
public:
  explicit DelayedCalls(std::string thread_name);
  ~DelayedCalls() { stop(); }
  DelayedCalls(const DelayedCalls&) = delete;
  DelayedCalls& operator=(const DelayedCalls&) = delete;

  // Runs `call` on the thread once `delay` has passed; calls due at the same time run in the
  // order they came. An exception escaping the call is reported and ends only that call.
  void after(std::chrono::nanoseconds delay, std::function<void()> call, std::string key = {});
  // Ends the thread, waiting for a call that runs; calls still waiting and later ones are
  // dropped.
  void stop();

private:
  struct Pending {
    std::int64_t due_ns = 0;
    std::uint64_t order = 0;
    std::string key;
    std::function<void()> call;
  };
  void run();

  const std::string name_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Pending> pending_;
  std::uint64_t next_order_ = 0;
  bool stopped_ = false;
  // While the thread sleeps: until when, and how to wake it for an earlier call or the stop.
  std::int64_t sleeping_until_ns_ = 0;
  platform::Stop wake_;
  platform::StoppableThread thread_; // last: it starts once the rest is made
};

} // namespace qnvx::shell
