#include "platform/stop.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/win32/slim_lock.h"
#else
#include <condition_variable>
#include <mutex>
#endif

namespace qnvx::platform {

struct Stop::State {
  std::atomic<bool> stopped{false};
#ifdef _WIN32
  // MinGW's std::mutex and std::condition_variable go through its POSIX thread emulation;
  // the system's own pair is what the stop's sleeps are to rest on.
  SlimLock mutex;
  SlimCondition changed; // a stop, a wake() or the end of a callback's run
#else
  std::mutex mutex;
  std::condition_variable changed; // a stop, a wake() or the end of a callback's run
#endif
  std::vector<StopCallback*> callbacks;
  const StopCallback* running = nullptr;
  std::thread::id running_on;
};

Stop::Stop() : state_(std::make_shared<State>()) {}

void Stop::request_stop() const {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.stopped.exchange(true)) return;
  s.changed.notify_all();
  s.running_on = std::this_thread::get_id();
  while (!s.callbacks.empty()) {
    StopCallback* callback = s.callbacks.back();
    s.callbacks.pop_back();
    s.running = callback;
    lock.unlock();
    callback->on_stop_();
    lock.lock();
    s.running = nullptr;
    s.changed.notify_all();
  }
}

bool Stop::stop_requested() const {
  return state_->stopped.load();
}

void Stop::wake() const {
  std::lock_guard lock(state_->mutex);
  state_->changed.notify_all();
}

bool Stop::wait_for(std::chrono::nanoseconds timeout, const std::function<bool()>& ready) const {
  State& s = *state_;
  const auto start = std::chrono::steady_clock::now();
  // A deadline past the clock's end (nanoseconds::max) sleeps on without one.
  const bool bounded = timeout < std::chrono::steady_clock::time_point::max() - start;
  const auto deadline = bounded ? start + timeout : std::chrono::steady_clock::time_point::max();
  std::unique_lock lock(s.mutex);
  while (!s.stopped.load() && !ready()) {
    if (!bounded) {
      s.changed.wait(lock);
    } else {
      if (std::chrono::steady_clock::now() >= deadline) break;
      s.changed.wait_until(lock, deadline);
    }
  }
  return !s.stopped.load();
}

StopCallback::StopCallback(const Stop& stop, std::function<void()> on_stop)
    : state_(stop.state_), on_stop_(std::move(on_stop)) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->stopped.load()) {
      state_->callbacks.push_back(this);
      return;
    }
  }
  on_stop_();
}

StopCallback::~StopCallback() {
  Stop::State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (std::erase(s.callbacks, this) > 0) return;
  // A run on this very thread is the one that ends this callback: nothing to wait for.
  if (s.running_on == std::this_thread::get_id()) return;
  while (s.running == this)
    s.changed.wait(lock);
}

} // namespace qnvx::platform
