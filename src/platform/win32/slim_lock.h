// slim_lock.h - the system's slim reader/writer lock and condition variable, in the shape of
// std::mutex and std::condition_variable for the stop's sleeps (platform/stop.cpp).
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>

#include <windows.h>

namespace qnvx::platform {

class SlimLock {
public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* native() { return &lock_; }

private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class SlimCondition {
public:
  void wait(std::unique_lock<SlimLock>& lock) {
    SleepConditionVariableSRW(&condition_, lock.mutex()->native(), INFINITE, 0);
  }
  // Returns at the deadline at the latest or on a wake-up, which may be spurious.
  template <class Clock, class Duration>
  void wait_until(std::unique_lock<SlimLock>& lock,
                  const std::chrono::time_point<Clock, Duration>& deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Duration::zero()) return;
    // Whole milliseconds, rounded up so that the sleep does not end before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    SleepConditionVariableSRW(&condition_, lock.mutex()->native(),
                              static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1)), 0);
  }
  void notify_all() { WakeAllConditionVariable(&condition_); }

private:
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

} // namespace qnvx::platform
