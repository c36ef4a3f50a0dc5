// fake_clipboard.h - a clipboard a test fills: text or any other formats, formats it cannot
// give, reads and puts that fail; each text put on it is recorded.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace qnvx::platform {

class FakeClipboard final : public Clipboard {
public:
  // The one format a text put on the fake is held in.
  static constexpr std::string_view kTextFormat = "UTF8_STRING";

  Status set_text(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (put_failure_) return fail(*put_failure_);
    texts_.emplace_back(text);
    held_ = {{std::string(kTextFormat), std::string(kTextFormat), std::string(text)}};
    unreadable_.clear();
    return {};
  }
  std::expected<ClipboardContent, std::string> content() override {
    std::lock_guard lock(mutex_);
    if (read_failure_) return std::unexpected(*read_failure_);
    return ClipboardContent{held_, unreadable_};
  }
  Status restore(const std::vector<ClipboardFormat>& formats) override {
    std::lock_guard lock(mutex_);
    if (put_failure_) return fail(*put_failure_);
    held_ = formats;
    unreadable_.clear();
    ++restores_;
    return {};
  }

  // What the clipboard holds from now on, with the formats it offers and cannot give.
  void hold(std::vector<ClipboardFormat> formats, std::vector<std::string> unreadable = {}) {
    std::lock_guard lock(mutex_);
    held_ = std::move(formats);
    unreadable_ = std::move(unreadable);
  }
  std::vector<ClipboardFormat> held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  // Every later put (of a text or of restored content) fails with `error` (none: they succeed
  // again).
  void fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    put_failure_ = std::move(error);
  }
  // Every later read fails with `error` (none: they succeed again).
  void fail_reads_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    read_failure_ = std::move(error);
  }
  // The texts put so far, oldest first; a failed put leaves none.
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  // How often content was put back.
  int restores() const {
    std::lock_guard lock(mutex_);
    return restores_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<std::string> put_failure_;
  std::optional<std::string> read_failure_;
  std::vector<std::string> texts_;
  std::vector<ClipboardFormat> held_;
  std::vector<std::string> unreadable_;
  int restores_ = 0;
};

} // namespace qnvx::platform
