// x11_key_output.h - injected key and mouse-button events through the X11 display's XTest
// extension.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/key_output.h"

namespace qnvx::platform {

// A scan-code event becomes the evdev keycode of its set-1 code plus 8 (the extended codes by
// their own table); a virtual-key event the keycode of the virtual key's key symbol, for the
// keys that are sent by virtual key (arrows, Home, End, Page Up and Down, Insert, Delete, the
// lock keys, Pause, Print Screen, the Windows key). Mouse buttons are X buttons 1, 3 and 2 and
// the side buttons 8 and 9. Unicode text events, pointer moves and codes without a key here
// are refused with the reason. The connection is opened on the first event and kept; without
// a display, or without XTest, every event fails.
class X11KeyOutput final : public KeyOutput {
public:
  // An empty name stands for $DISPLAY.
  explicit X11KeyOutput(std::string display_name = {});
  ~X11KeyOutput() override;
  Status send(const InputRecord& record) override;

private:
  struct Connection;
  const std::string display_name_;
  std::mutex mutex_; // Xlib calls on one connection go one at a time
  std::unique_ptr<Connection> connection_;
  bool opened_ = false;  // tried once, whatever came of it
  std::string unusable_; // why there is no connection
};

} // namespace qnvx::platform
