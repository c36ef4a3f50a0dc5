// fake_link_opener.h - records each address it was asked to open; a test can make opening
// fail.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/link_opener.h"

namespace qnvx::platform {

class FakeLinkOpener final : public LinkOpener {
public:
  Status open(std::string_view url) override {
    std::lock_guard lock(mutex_);
    if (failure_) return fail(*failure_);
    opened_.emplace_back(url);
    return {};
  }

  // Every later open fails with `error` (none: they succeed again).
  void fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
  }
  // The addresses opened so far, oldest first; a failed open leaves none.
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<std::string> opened_;
};

} // namespace qnvx::platform
