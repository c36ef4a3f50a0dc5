// absent_facilities.h - the facilities a platform may have no real one of: each answers that
// it is not there, the same way on every platform.
#pragma once

#include "platform/clipboard.h"
#include "platform/file_dialogs.h"
#include "platform/virtual_keyboard.h"

namespace qnvx::platform {

// The desktop host stands in real dialogs while it runs.
class NoDisplayDialogs final : public FileDialogs {
public:
  DialogAnswer open_file(const FileDialogSpec&) override { return none(); }
  DialogAnswer save_file(const FileDialogSpec&) override { return none(); }
  DialogAnswer pick_folder(const FileDialogSpec&) override { return none(); }

private:
  static DialogAnswer none() {
    return std::unexpected("no file dialog without a desktop window host");
  }
};

// The desktop host stands in the display's clipboard while it runs.
class NoDisplayClipboard final : public Clipboard {
public:
  Status set_text(std::string_view) override { return fail(kNoClipboard); }
  std::expected<ClipboardContent, std::string> content() override {
    return std::unexpected(kNoClipboard);
  }
  Status restore(const std::vector<ClipboardFormat>&) override { return fail(kNoClipboard); }

private:
  static constexpr const char* kNoClipboard = "no clipboard without a desktop window host";
};

// No G HUB virtual keyboard exists here: nothing is listed and every open fails.
class NoVirtualKeyboard final : public VirtualKeyboard {
public:
  InterfaceEntries interface_entries(std::string_view) override { return {}; }
  DeviceOpen open(std::string_view) override { return {std::nullopt, kDeviceNotFound}; }
  DeviceStatus send_report(DeviceHandle, const KeyboardReport&) override { return kInvalidDevice; }
  DeviceStatus close(DeviceHandle) override { return kInvalidDevice; }
};

} // namespace qnvx::platform
