// fake_clipboard.h - records each text put on the clipboard; a test can make the puts fail.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace qnvx::platform {

class FakeClipboard final : public Clipboard {
public:
  Status set_text(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (failure_) return fail(*failure_);
    texts_.emplace_back(text);
    return {};
  }

  // Every later put fails with `error` (none: they succeed again).
  void fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
  }
  // The texts put so far, oldest first; a failed put leaves none.
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<std::string> texts_;
};

} // namespace qnvx::platform
