// foreground_windows.h - the desktop's top-level windows as quick chat meets them: which one
// has the keyboard, bringing one back to it, whether one still exists and which process owns
// it, and whether its text input is showing.
//
// A window is named by the system's handle (0 for none), which stays valid as a number after
// the window has gone; a later window may even be given the same number. Any thread may
// call.
#pragma once

#include <cstdint>
#include <optional>

namespace qnvx::platform {

using NativeWindow = std::uint64_t;

class ForegroundWindows {
public:
  virtual ~ForegroundWindows() = default;
  // The window that has the keyboard now; 0 when none has.
  virtual NativeWindow foreground() = 0;
  // Asks the system to give the window the keyboard. The request may be refused or come
  // late; only foreground() tells.
  virtual void activate(NativeWindow window) = 0;
  virtual bool exists(NativeWindow window) = 0;
  // The process that owns the window; none when the system does not say.
  virtual std::optional<std::uint32_t> process_id(NativeWindow window) = 0;
  // This process's id, as process_id() gives it for the program's own windows.
  virtual std::uint32_t own_process_id() = 0;
  // Whether a text caret shows in the window or in one of its children.
  virtual bool shows_caret(NativeWindow window) = 0;
  // Whether the window's input method is open; none when the system keeps no such state.
  virtual std::optional<bool> input_method_open(NativeWindow window) = 0;
};

} // namespace qnvx::platform
