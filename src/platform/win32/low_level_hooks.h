// low_level_hooks.h - the desktop's key and mouse-button events through the low-level hooks
// (SetWindowsHookExW with WH_KEYBOARD_LL and WH_MOUSE_LL).
//
// Each hook is installed by the thread that runs it, for every thread of the desktop, and
// lives while that thread's message loop runs; the stop posts the loop its quit message and
// the hook is taken off. The system calls the hook procedure inside that loop: an event of
// another hook code, or one the procedure passes, goes on down the hook chain; one it
// swallows is answered with 1 and reaches no window. The procedure's answer decides, so
// renew_swallowing() has nothing to do here.
#pragma once

#include "platform/input_hooks.h"

struct tagKBDLLHOOKSTRUCT;
struct tagMSLLHOOKSTRUCT;

namespace qnvx::platform {

// The hook records of one event: `message` is the hook's WM_ message. A key made by a program
// carries LLKHF_INJECTED; a mouse event LLMHF_INJECTED, and its dwExtraInfo as extra_info.
KeyHookRecord key_hook_record(std::uintptr_t message, const tagKBDLLHOOKSTRUCT& event);
MouseHookRecord mouse_hook_record(std::uintptr_t message, const tagMSLLHOOKSTRUCT& event);

// Whether the hook withholds the event it was called with: only an action (code 0) that the
// procedure swallows.
bool swallows_key(int code, std::uintptr_t message, const tagKBDLLHOOKSTRUCT& event,
                  KeyboardProcedure procedure);
bool swallows_mouse(int code, std::uintptr_t message, const tagMSLLHOOKSTRUCT& event,
                    MouseProcedure procedure);

class LowLevelHooks final : public InputHooks {
public:
  Status run_keyboard_hook(KeyboardProcedure procedure, SwallowedKeys swallowed,
                           Stop stop) override;
  Status run_mouse_hook(MouseProcedure procedure, SwallowedButtons swallowed, Stop stop) override;
  void renew_swallowing() override {}
};

} // namespace qnvx::platform
