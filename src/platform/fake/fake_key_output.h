// fake_key_output.h - records every injected event; a test can make the injection fail.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_output.h"

namespace qnvx::platform {

class FakeKeyOutput final : public KeyOutput {
public:
  Status send(const InputRecord& record) override {
    std::lock_guard lock(mutex_);
    if (failure_) return fail(*failure_);
    sent_.push_back(record);
    return {};
  }

  // Every later event fails with `error` (none: they are taken again).
  void fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
  }
  // The events taken so far, oldest first.
  std::vector<InputRecord> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<InputRecord> sent_;
};

} // namespace qnvx::platform
