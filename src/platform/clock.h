// clock.h - the one source of time for every timed rule of the back end.
//
// Code never reads the system clocks itself, nor sleeps by them: it asks platform::clock(),
// so tests drive timeouts, back-offs and throttles with a ManualClock instead of sleeping.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/stop.h"

namespace qnvx::platform {

class Clock {
public:
  virtual ~Clock() = default;
  // Time since an arbitrary fixed point; never goes backwards.
  virtual std::chrono::nanoseconds monotonic() const = 0;
  // Unix time in milliseconds; 0 while the clock reads before 1970.
  virtual std::uint64_t wall_ms() const = 0;
  // A high-resolution tick count and its ticks per second (the Windows performance counter).
  virtual std::int64_t performance_counter() const = 0;
  virtual std::int64_t performance_frequency() const = 0;
  // Blocks the calling thread until monotonic time has moved on by `duration`.
  virtual void sleep_for(std::chrono::nanoseconds duration) const = 0;
  // Sleeps as sleep_for does but wakes as soon as `stop` is requested, so that the owner of
  // a sleeping thread can join it at once; false when it woke for the stop. A clock that
  // cannot be woken sleeps the whole time.
  virtual bool sleep_unless_stopped(std::chrono::nanoseconds duration, Stop stop) const {
    sleep_for(duration);
    return !stop.stop_requested();
  }

  std::uint64_t monotonic_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(monotonic()).count());
  }
};

} // namespace qnvx::platform
