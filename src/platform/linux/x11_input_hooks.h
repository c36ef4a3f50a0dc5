// x11_input_hooks.h - the desktop's key and mouse-button events through the X11 display's
// XInput2 raw events.
//
// Each hook opens a connection of its own and listens, on the root window, to the raw key or
// button events of every master device, which the server delivers whoever holds a grab.
// Keycodes become hook virtual-key codes by their key symbols (left and right modifiers apart;
// keypad digits by their Num Lock level); buttons 1, 3 and 2 are the left, right and middle
// button, 8 and 9 the side buttons, 4 to 7 the wheel. Events of the XTest devices count as
// injected, and a mouse event of theirs carries kInjectedMarker: on X11 the program's own
// output cannot be told from another program's.
//
// X11 cannot withhold one event, so a procedure's answer is not read: the keys and buttons the
// hook's `swallowed` function names are grabbed on the root window with any modifiers, and
// grabbed again after each renew_swallowing(). A grabbed press reaches the hook's connection
// instead of the focused window; the hook lets go of the keyboard or pointer at once, so that
// other keys held meanwhile, and the grabbed key's own release, reach the window as before.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/input_hooks.h"
#include "platform/stop.h"

namespace qnvx::platform {

struct X11HookOptions {
  // The XTest devices count as the user's own: for a test that plays the user through XTest.
  bool xtest_is_physical = false;
};

class X11InputHooks final : public InputHooks {
public:
  // An empty name stands for $DISPLAY.
  explicit X11InputHooks(std::string display_name = {}, X11HookOptions options = {});
  Status run_keyboard_hook(KeyboardProcedure procedure, SwallowedKeys swallowed,
                           Stop stop) override;
  Status run_mouse_hook(MouseProcedure procedure, SwallowedButtons swallowed, Stop stop) override;
  void renew_swallowing() override;

private:
  class Watch;
  // Runs the watch's loop until `stop`, its wake-up listed for renew_swallowing() meanwhile.
  template <class Regrab, class OnRaw, class OnCore>
  void listen(Watch& watch, Stop stop, Regrab regrab, OnRaw on_raw, OnCore on_core);

  const std::string display_name_;
  const X11HookOptions options_;
  std::mutex mutex_;
  std::vector<int> wakes_; // of the running hooks
};

} // namespace qnvx::platform
