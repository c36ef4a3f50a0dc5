// input_hooks.h - every key and mouse-button event of the user's desktop, as it happens.
//
// A hook runs on the thread that calls run_keyboard_hook or run_mouse_hook, until its stop is
// requested: the platform calls the procedure there for each event, with a record shaped like
// the system's low-level hook records. Where the system lets a hook withhold one event (on
// Windows), the procedure's answer decides; where it cannot (X11), the answer is not read and
// what is withheld is what the hook's `swallowed` function names, read again on the hook's
// thread after every renew_swallowing().
#pragma once

#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "platform/stop.h"

namespace qnvx::platform {

enum class KeyMessage : std::uint8_t { key_down, key_up, sys_key_down, sys_key_up, other };

struct KeyHookRecord {
  std::uint32_t virtual_key = 0; // left and right modifier keys have their own codes
  KeyMessage message = KeyMessage::other;
  bool injected = false; // made by a program, not by a device
  bool operator==(const KeyHookRecord&) const = default;
};

enum class MouseMessage : std::uint8_t {
  left_down,
  left_up,
  right_down,
  right_up,
  middle_down,
  middle_up,
  x_down, // a side button: the high word of the mouse data says which (1 or 2)
  x_up,
  double_click,
  wheel,
  move,
};

struct MouseHookRecord {
  MouseMessage message = MouseMessage::move;
  std::uint32_t mouse_data = 0;
  bool injected = false;
  std::uintptr_t extra_info = 0; // what the injecting program wrote there
  bool operator==(const MouseHookRecord&) const = default;
};

enum class HookAnswer : std::uint8_t { pass, swallow };

enum class MouseButton : std::uint8_t { left, right, middle, x1, x2 };

using KeyboardProcedure = HookAnswer (*)(const KeyHookRecord& record);
using MouseProcedure = HookAnswer (*)(const MouseHookRecord& record);
// The hook virtual-key codes, and the buttons, whose presses are to be withheld now.
using SwallowedKeys = std::vector<std::uint32_t> (*)();
using SwallowedButtons = std::vector<MouseButton> (*)();

class InputHooks {
public:
  virtual ~InputHooks() = default;
  // Watch the keyboard or the mouse until `stop`; fail at once, with the reason, when the hook
  // cannot be installed. One hook of each kind at a time.
  virtual Status run_keyboard_hook(KeyboardProcedure procedure, SwallowedKeys swallowed,
                                   Stop stop) = 0;
  virtual Status run_mouse_hook(MouseProcedure procedure, SwallowedButtons swallowed,
                                Stop stop) = 0;
  // What the `swallowed` functions name may have changed. Never blocks; any thread, the hooks'
  // own included.
  virtual void renew_swallowing() = 0;
};

} // namespace qnvx::platform
