// fake_keyboard_repeat.h - records each keyboard repeat setting applied, and changes nothing;
// installed as the process's keyboard repeat for its life.
#pragma once

#include <mutex>
#include <vector>

#include "platform/keyboard_repeat.h"

namespace qnvx::platform {

class FakeKeyboardRepeat final : public KeyboardRepeat {
public:
  FakeKeyboardRepeat() : previous_(install_keyboard_repeat(this)) {}
  ~FakeKeyboardRepeat() override { install_keyboard_repeat(previous_); }
  FakeKeyboardRepeat(const FakeKeyboardRepeat&) = delete;
  FakeKeyboardRepeat& operator=(const FakeKeyboardRepeat&) = delete;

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
  KeyboardRepeat* previous_;
  mutable std::mutex mutex_;
  std::vector<KeyboardRepeatSettings> applied_;
};

} // namespace qnvx::platform
