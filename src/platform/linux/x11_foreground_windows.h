// x11_foreground_windows.h - the top-level windows of an X11 display.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foreground_windows.h"

namespace qnvx::platform {

// The window with the keyboard is the root window's _NET_ACTIVE_WINDOW where a window manager
// keeps it, and else the top-level window that holds the input focus; activating one asks the
// window manager with _NET_ACTIVE_WINDOW's message, or else raises the window and gives it the
// focus itself. A window's process is its _NET_WM_PID. No caret is ever seen, and no input
// method keeps a state here. The connection is opened on the first call and kept; without a
// display no window exists and none has the keyboard.
class X11ForegroundWindows final : public ForegroundWindows {
public:
  // An empty name stands for $DISPLAY.
  explicit X11ForegroundWindows(std::string display_name = {});
  ~X11ForegroundWindows() override;

  NativeWindow foreground() override;
  void activate(NativeWindow window) override;
  bool exists(NativeWindow window) override;
  std::optional<std::uint32_t> process_id(NativeWindow window) override;
  std::uint32_t own_process_id() override;
  bool shows_caret(NativeWindow window) override;
  std::optional<bool> input_method_open(NativeWindow window) override;

private:
  struct Connection;
  // The connection under the lock; null without a display.
  Connection* connection();

  const std::string display_name_;
  std::mutex mutex_; // Xlib calls on one connection go one at a time
  std::unique_ptr<Connection> connection_;
  bool opened_ = false; // tried once, whatever came of it
};

} // namespace qnvx::platform
