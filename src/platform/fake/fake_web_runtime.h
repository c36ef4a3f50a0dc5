// fake_web_runtime.h - a web-view runtime that answers at the keys a test names, and
// records every key it was asked about.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/web_runtime.h"

namespace qnvx::platform {

class FakeWebRuntime final : public WebRuntime {
public:
  explicit FakeWebRuntime(std::set<std::string, std::less<>> present = {})
      : present_(std::move(present)) {}
  bool present_at(std::string_view registry_key) const override {
    std::lock_guard lock(mutex_);
    asked_.emplace_back(registry_key);
    return present_.contains(registry_key);
  }
  void set_present(std::set<std::string, std::less<>> present) {
    std::lock_guard lock(mutex_);
    present_ = std::move(present);
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> present_;
  mutable std::vector<std::string> asked_;
};

} // namespace qnvx::platform
