// stop.h - a stop request that copies share, the sleeps it cuts short, and calls it makes.
//
// A thread's owner asks it to stop; the thread polls stop_requested() between steps and
// sleeps with wait_for(), which a stop or a wake() ends at once. It sleeps on the system's
// own lock and condition variable: the standard library's stop tokens wake sleepers through
// atomic waits, which MinGW's library builds without a futex and which can then miss a
// wake-up for good.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qnvx::platform {

class Stop {
public:
  Stop(); // not requested yet; copies share the request
  // Copied even where moved: a stop always has its state.
  Stop(const Stop&) = default;
  Stop& operator=(const Stop&) = default;
  // For good: every sleeper wakes and every StopCallback of this stop runs.
  void request_stop() const;
  bool stop_requested() const;
  // Wakes every sleeper to look at its condition again, which the caller has just changed.
  // Called without a lock that `ready` of wait_for takes.
  void wake() const;
  // Sleeps until `ready` holds, stop is requested or `timeout` has passed (nanoseconds::max:
  // no timeout). `ready` runs under the stop's own lock, so it reads what wake() announces
  // without a lost wake-up; it must not block. False when stop was requested.
  bool wait_for(std::chrono::nanoseconds timeout, const std::function<bool()>& ready) const;
  bool sleep_for(std::chrono::nanoseconds timeout) const {
    return wait_for(timeout, [] { return false; });
  }
  void wait_until_stopped() const { (void)sleep_for(std::chrono::nanoseconds::max()); }

private:
  friend class StopCallback;
  struct State;
  std::shared_ptr<State> state_;
};

// Runs `on_stop` when stop is requested (at once, here, when it already was) while this
// lives, on the thread that requests it. Its end waits until a run on another thread is over.
class StopCallback {
public:
  StopCallback(const Stop& stop, std::function<void()> on_stop);
  ~StopCallback();
  StopCallback(const StopCallback&) = delete;
  StopCallback& operator=(const StopCallback&) = delete;

private:
  friend class Stop;
  std::shared_ptr<Stop::State> state_;
  std::function<void()> on_stop_;
};

} // namespace qnvx::platform
