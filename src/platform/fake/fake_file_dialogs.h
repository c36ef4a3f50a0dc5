// fake_file_dialogs.h - records each file dialog and gives the answer a test queued (a
// cancel when none is queued).
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/file_dialogs.h"

namespace qnvx::platform {

struct AskedDialog {
  enum class Kind { open_file, save_file, pick_folder } kind;
  FileDialogSpec spec;
};

class FakeFileDialogs final : public FileDialogs {
public:
  DialogAnswer open_file(const FileDialogSpec& spec) override {
    return ask(AskedDialog::Kind::open_file, spec);
  }
  DialogAnswer save_file(const FileDialogSpec& spec) override {
    return ask(AskedDialog::Kind::save_file, spec);
  }
  DialogAnswer pick_folder(const FileDialogSpec& spec) override {
    return ask(AskedDialog::Kind::pick_folder, spec);
  }

  void answer(DialogAnswer next) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(next));
  }
  std::vector<AskedDialog> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  DialogAnswer ask(AskedDialog::Kind kind, const FileDialogSpec& spec) {
    std::lock_guard lock(mutex_);
    asked_.push_back({kind, spec});
    if (answers_.empty()) return std::nullopt;
    auto next = std::move(answers_.front());
    answers_.pop_front();
    return next;
  }

  mutable std::mutex mutex_;
  std::vector<AskedDialog> asked_;
  std::deque<DialogAnswer> answers_;
};

} // namespace qnvx::platform
