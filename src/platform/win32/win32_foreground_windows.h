// win32_foreground_windows.h - the desktop's top-level windows through the Win32 window calls.
//
// The caret is the one GetGUIThreadInfo reports for the window's own thread; the input
// method's state is imm32's open status of the window's input context, with imm32 loaded on
// first need (absent, no state is kept).
#pragma once

#include "platform/foreground_windows.h"

namespace qnvx::platform {

class Win32ForegroundWindows final : public ForegroundWindows {
public:
  NativeWindow foreground() override;
  void activate(NativeWindow window) override;
  bool exists(NativeWindow window) override;
  std::optional<std::uint32_t> process_id(NativeWindow window) override;
  std::uint32_t own_process_id() override;
  bool shows_caret(NativeWindow window) override;
  std::optional<bool> input_method_open(NativeWindow window) override;
};

} // namespace qnvx::platform
