// manual_clock.h - a clock that moves only when a test moves it.
//
// A thread that sleeps on it stays asleep until the test has moved monotonic time past its
// wake-up. Every sleep is recorded, so a test can drive a back-off loop step by step with
// run_to_next_wake() and then compare the waits with what the rule asks for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/stop.h"

namespace qnvx::platform {

class ManualClock final : public Clock {
public:
  // The performance counter runs at 10 MHz, as the Windows counter commonly does.
  static constexpr std::int64_t kFrequency = 10'000'000;

  explicit ManualClock(std::uint64_t wall_ms = 1'700'000'000'000)
      : state_(std::make_shared<State>(wall_ms)) {}

  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::nanoseconds(state_->monotonic_ns.load());
  }
  std::uint64_t wall_ms() const override { return state_->wall_ms.load(); }
  std::int64_t performance_counter() const override { return state_->monotonic_ns.load() / 100; }
  std::int64_t performance_frequency() const override { return kFrequency; }

  // A thread still asleep when the clock goes away holds the state and sleeps on for good,
  // instead of waking into a clock that no longer exists.
  void sleep_for(std::chrono::nanoseconds duration) const override {
    (void)sleep_unless_stopped(duration, {});
  }
  bool sleep_unless_stopped(std::chrono::nanoseconds duration, Stop stop) const override {
    const std::shared_ptr<State> state = state_;
    std::unique_lock lock(state->mutex);
    const std::int64_t wake = state->monotonic_ns.load() + duration.count();
    state->sleeps.push_back(duration);
    auto at = state->wakes.insert(wake);
    auto sleeper = state->sleepers.insert(state->sleepers.end(), stop);
    state->changed.notify_all();
    lock.unlock();
    const bool woke = stop.wait_for(std::chrono::nanoseconds::max(),
                                    [&] { return state->monotonic_ns.load() >= wake; });
    lock.lock();
    state->sleepers.erase(sleeper);
    state->wakes.erase(at);
    return woke;
  }

  // Moves monotonic time, the performance counter and wall time forward together.
  void advance(std::chrono::nanoseconds by) {
    {
      std::lock_guard lock(state_->mutex);
      state_->monotonic_ns += by.count();
      state_->wall_ms += static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
      // Each sleeper looks at the time again (a stop's lock is never held while ours is
      // taken, so the order cannot turn round).
      for (const Stop& sleeper : state_->sleepers)
        sleeper.wake();
    }
    state_->changed.notify_all();
  }
  // Sets wall time alone, as a system clock change would.
  void set_wall_ms(std::uint64_t ms) { state_->wall_ms = ms; }

  // Waits, in real time up to `limit`, until some thread sleeps on this clock, then moves
  // time to the earliest wake-up. False when no thread came to sleep in time.
  bool run_to_next_wake(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(state_->mutex);
    auto pending = [&] {
      return !state_->wakes.empty() && *state_->wakes.begin() > state_->monotonic_ns.load();
    };
    if (!state_->changed.wait_for(lock, limit, pending)) return false;
    const std::int64_t by = *state_->wakes.begin() - state_->monotonic_ns.load();
    lock.unlock();
    advance(std::chrono::nanoseconds(by));
    return true;
  }
  // Waits, in real time up to `limit`, until `count` sleeps have begun.
  bool wait_for_sleeps(std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->sleeps.size() >= count; });
  }
  // Every sleep asked for so far, oldest first.
  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(state_->mutex);
    return state_->sleeps;
  }

private:
  struct State {
    explicit State(std::uint64_t wall) : wall_ms(wall) {}
    std::atomic<std::int64_t> monotonic_ns{0};
    std::atomic<std::uint64_t> wall_ms;
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Stop> sleepers; // the stops of the threads asleep now
    std::multiset<std::int64_t> wakes;
    std::vector<std::chrono::nanoseconds> sleeps;
  };
  std::shared_ptr<State> state_;
};

} // namespace qnvx::platform
