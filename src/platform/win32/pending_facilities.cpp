#include "platform/win32/pending_facilities.h"

#include <windows.h>

#include "platform/keyboard_repeat.h"

namespace qnvx::platform {
namespace {

constexpr const char* kPending = "not in the Windows build yet";

class PendingScreens final : public Screens {
public:
  std::vector<Monitor> monitors() const override { return {}; }
};

class PendingPacketSource final : public PacketSource {
public:
  std::expected<std::unique_ptr<CaptureHandle>, DriverError> open(const std::string&) override {
    return std::unexpected(DriverError{std::nullopt, std::string("packet capture is ") + kPending});
  }
};

class PendingKeyState final : public KeyState {
public:
  bool is_down(std::uint8_t) const override { return false; }
};

class PendingKeyOutput final : public KeyOutput {
public:
  Status send(const InputRecord&) override {
    return fail(std::string("key output is ") + kPending);
  }
};

class PendingInputHooks final : public InputHooks {
public:
  Status run_keyboard_hook(KeyboardProcedure, SwallowedKeys, std::stop_token) override {
    return fail(std::string("the keyboard hook is ") + kPending);
  }
  Status run_mouse_hook(MouseProcedure, SwallowedButtons, std::stop_token) override {
    return fail(std::string("the mouse hook is ") + kPending);
  }
  void renew_swallowing() override {}
};

class PendingForegroundWindows final : public ForegroundWindows {
public:
  NativeWindow foreground() override { return 0; }
  void activate(NativeWindow) override {}
  bool exists(NativeWindow) override { return false; }
  std::optional<std::uint32_t> process_id(NativeWindow) override { return std::nullopt; }
  std::uint32_t own_process_id() override { return GetCurrentProcessId(); }
  bool shows_caret(NativeWindow) override { return false; }
  std::optional<bool> input_method_open(NativeWindow) override { return std::nullopt; }
};

class PendingLinkOpener final : public LinkOpener {
public:
  Status open(std::string_view) override {
    return fail(std::string("opening links is ") + kPending);
  }
};

class PendingKeyboardRepeat final : public KeyboardRepeat {
public:
  Status apply(const KeyboardRepeatSettings&) override {
    return fail(std::string("setting the keyboard repeat is ") + kPending);
  }
};

} // namespace

PendingFacilities pending_facilities() {
  static PendingScreens screens;
  static PendingPacketSource packet_source;
  static PendingKeyState key_state;
  static PendingKeyOutput key_output;
  static PendingInputHooks input_hooks;
  static PendingForegroundWindows foreground_windows;
  static PendingLinkOpener link_opener;
  return {&screens,     &packet_source,      &key_state,  &key_output,
          &input_hooks, &foreground_windows, &link_opener};
}

KeyboardRepeat& system_keyboard_repeat() {
  static PendingKeyboardRepeat repeat;
  return repeat;
}

} // namespace qnvx::platform
