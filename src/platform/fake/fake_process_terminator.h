// fake_process_terminator.h - records the exit codes the process was to end with, and lives on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/process_terminator.h"

namespace qnvx::platform {

class FakeProcessTerminator final : public ProcessTerminator {
public:
  void terminate(int exit_code) override {
    std::function<void()> observe;
    {
      std::lock_guard lock(mutex_);
      observe = observe_;
    }
    if (observe) observe();
    std::lock_guard lock(mutex_);
    codes_.push_back(exit_code);
    ended_.notify_all();
  }

  // Runs `observe` at each termination, before it is recorded: to see what the process had
  // done by then.
  void when_terminating(std::function<void()> observe) {
    std::lock_guard lock(mutex_);
    observe_ = std::move(observe);
  }
  std::vector<int> codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
  }
  // Waits, in real time up to `limit`, for a termination.
  bool wait_for_termination(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [&] { return !codes_.empty(); });
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::function<void()> observe_;
  std::vector<int> codes_;
};

} // namespace qnvx::platform
