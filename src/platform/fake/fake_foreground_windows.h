// fake_foreground_windows.h - top-level windows that a test scripts: which exist, their owners,
// carets and input methods, and which has the keyboard; every activation is recorded.
//
// An activation of an existing window gives it the keyboard at once, unless the test makes
// activations go unanswered.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foreground_windows.h"

namespace qnvx::platform {

class FakeForegroundWindows final : public ForegroundWindows {
public:
  // The process id the fake stands for as this process's.
  static constexpr std::uint32_t kOwnProcess = 4242;

  struct Window {
    std::optional<std::uint32_t> process{}; // none: the system does not say
    bool caret = false;
    std::optional<bool> input_method{}; // none: no state
  };

  NativeWindow foreground() override {
    std::lock_guard lock(mutex_);
    return foreground_;
  }
  void activate(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    activations_.push_back(window);
    if (answers_activations_ && windows_.contains(window)) foreground_ = window;
  }
  bool exists(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    return windows_.contains(window);
  }
  std::optional<std::uint32_t> process_id(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    return it == windows_.end() ? std::nullopt : it->second.process;
  }
  std::uint32_t own_process_id() override { return kOwnProcess; }
  bool shows_caret(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    return it != windows_.end() && it->second.caret;
  }
  std::optional<bool> input_method_open(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    return it == windows_.end() ? std::nullopt : it->second.input_method;
  }

  // Puts the window in place, or replaces the one of that handle.
  void put(NativeWindow id, Window window) {
    std::lock_guard lock(mutex_);
    windows_[id] = window;
  }
  // The window goes; the keyboard goes nowhere when it had it.
  void remove(NativeWindow id) {
    std::lock_guard lock(mutex_);
    windows_.erase(id);
    if (foreground_ == id) foreground_ = 0;
  }
  void set_foreground(NativeWindow id) {
    std::lock_guard lock(mutex_);
    foreground_ = id;
  }
  // While false, activations are recorded and change nothing.
  void answer_activations(bool answer) {
    std::lock_guard lock(mutex_);
    answers_activations_ = answer;
  }
  // Every window asked for, oldest first.
  std::vector<NativeWindow> activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
  }

private:
  mutable std::mutex mutex_;
  std::map<NativeWindow, Window> windows_;
  NativeWindow foreground_ = 0;
  bool answers_activations_ = true;
  std::vector<NativeWindow> activations_;
};

} // namespace qnvx::platform
