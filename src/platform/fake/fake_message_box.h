// fake_message_box.h - records each message box instead of showing it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace qnvx::platform {

struct ShownMessage {
  std::string caption;
  std::string text;
  MessageIcon icon;
};

class FakeMessageBox final : public MessageBox {
public:
  void show(std::string_view caption, std::string_view text, MessageIcon icon) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({std::string(caption), std::string(text), icon});
  }
  std::vector<ShownMessage> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<ShownMessage> shown_;
};

} // namespace qnvx::platform
