// fake_keyboard_repeat.h - records each keyboard repeat setting applied, and changes nothing.
#pragma once

#include <mutex>
#include <vector>

#include "platform/keyboard_repeat.h"

namespace qnvx::platform {

class FakeKeyboardRepeat final : public KeyboardRepeat {
public:
  Status apply(const KeyboardRepeatSettings& settings) override {
    std::lock_guard lock(mutex_);
    applied_.push_back(settings);
    return {};
  }
  // The settings applied so far, oldest first.
  std::vector<KeyboardRepeatSettings> applied() const {
    std::lock_guard lock(mutex_);
    return applied_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<KeyboardRepeatSettings> applied_;
};

} // namespace qnvx::platform
