// keyboard_repeat.h - the user's keyboard repeat: how long a held key waits before it repeats
// and how fast it repeats then.
//
// On Windows the two values are written as texts to the user's stored keyboard settings
// through the registry API (HKCU\Control Panel\Keyboard, KeyboardDelay and KeyboardSpeed) and
// then handed to the running system with SystemParametersInfoW, which neither stores nor
// broadcasts them again. No registry tool is looked up on the search path. On Linux the
// desktop's own repeat is left alone: apply changes nothing and says so. Any thread may call
// it; it returns once both steps are done. Like the facilities of services.h, the process has
// one, the real one of this platform until a test installs another (before any thread uses it).
#pragma once

#include "platform/status.h"

namespace qnvx::platform {

struct KeyboardRepeatSettings {
  unsigned delay = 0;  // 0 (shortest, 250 ms) to 3 (1 s)
  unsigned speed = 31; // 0 (slowest) to 31 (fastest)
  bool operator==(const KeyboardRepeatSettings&) const = default;
};

class KeyboardRepeat {
public:
  virtual ~KeyboardRepeat() = default;
  // Stores and applies the settings; the error says what was left as it was, and why.
  virtual Status apply(const KeyboardRepeatSettings& settings) = 0;
};

KeyboardRepeat& keyboard_repeat();
// Installs `repeat` (null: the real one again); gives the one installed before.
KeyboardRepeat* install_keyboard_repeat(KeyboardRepeat* repeat);
// The real one of this platform.
KeyboardRepeat& system_keyboard_repeat();

} // namespace qnvx::platform
