#include "platform/win32/send_input.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qnvx::platform {

static_assert(kKeyExtended == KEYEVENTF_EXTENDEDKEY && kKeyUp == KEYEVENTF_KEYUP &&
              kKeyUnicode == KEYEVENTF_UNICODE && kKeyScanCode == KEYEVENTF_SCANCODE);
static_assert(kMouseMove == MOUSEEVENTF_MOVE && kMouseLeftDown == MOUSEEVENTF_LEFTDOWN &&
              kMouseLeftUp == MOUSEEVENTF_LEFTUP && kMouseRightDown == MOUSEEVENTF_RIGHTDOWN &&
              kMouseRightUp == MOUSEEVENTF_RIGHTUP && kMouseMiddleDown == MOUSEEVENTF_MIDDLEDOWN &&
              kMouseMiddleUp == MOUSEEVENTF_MIDDLEUP && kMouseSideDown == MOUSEEVENTF_XDOWN &&
              kMouseSideUp == MOUSEEVENTF_XUP && kMouseAbsolute == MOUSEEVENTF_ABSOLUTE);

INPUT input_of(const InputRecord& record) {
  INPUT input{};
  if (const auto* key = std::get_if<KeyboardInput>(&record)) {
    input.type = INPUT_KEYBOARD;
    input.ki = {key->virtual_key, key->scan_code, key->flags, key->time, key->extra_info};
  } else {
    const auto& mouse = std::get<MouseInput>(record);
    input.type = INPUT_MOUSE;
    input.mi = {mouse.dx, mouse.dy, mouse.mouse_data, mouse.flags, mouse.time, mouse.extra_info};
  }
  return input;
}

Status SendInputKeyOutput::send(const InputRecord& record) {
  INPUT input = input_of(record);
  if (SendInput(1, &input, sizeof input) == 1) return {};
  const DWORD error = GetLastError();
  // A window of higher integrity or a locked desktop blocks the event without an error code.
  if (error == ERROR_SUCCESS)
    return fail("SendInput did not take the event (blocked by the desktop or a window of higher "
                "integrity)");
  return fail("SendInput failed: " + win32_error_text(error));
}

bool AsyncKeyState::is_down(std::uint8_t virtual_key) const {
  return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000) != 0;
}

} // namespace qnvx::platform
