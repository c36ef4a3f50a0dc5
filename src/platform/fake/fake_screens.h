// fake_screens.h - monitors that a test sets.
#pragma once

#include <mutex>

#include "platform/screens.h"

namespace qnvx::platform {

class FakeScreens final : public Screens {
public:
  FakeScreens() = default;
  explicit FakeScreens(std::vector<Monitor> monitors) : monitors_(std::move(monitors)) {}

  std::vector<Monitor> monitors() const override {
    std::lock_guard lock(mutex_);
    return monitors_;
  }
  void set(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
  }

private:
  mutable std::mutex mutex_;
  std::vector<Monitor> monitors_;
};

} // namespace qnvx::platform
