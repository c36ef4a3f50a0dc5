// stoppable_sleep.h - a sleep on the system's steady clock that a stop request cuts short,
// for the real clocks' sleep_unless_stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace qnvx::platform {

// Sleeps for `duration` or until `stop` is requested; false when it woke for the stop.
inline bool sleep_until_stopped(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

} // namespace qnvx::platform
