#include "platform/win32/low_level_hooks.h"

#include <atomic>
#include <string>

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

// A hook procedure gets no context of its own: the running hook's procedure waits here.
std::atomic<KeyboardProcedure> keyboard_procedure{nullptr};
std::atomic<MouseProcedure> mouse_procedure{nullptr};

KeyMessage key_message_of(std::uintptr_t message) {
  switch (message) {
  case WM_KEYDOWN:
    return KeyMessage::key_down;
  case WM_KEYUP:
    return KeyMessage::key_up;
  case WM_SYSKEYDOWN:
    return KeyMessage::sys_key_down;
  case WM_SYSKEYUP:
    return KeyMessage::sys_key_up;
  default:
    return KeyMessage::other;
  }
}

MouseMessage mouse_message_of(std::uintptr_t message) {
  switch (message) {
  case WM_LBUTTONDOWN:
    return MouseMessage::left_down;
  case WM_LBUTTONUP:
    return MouseMessage::left_up;
  case WM_RBUTTONDOWN:
    return MouseMessage::right_down;
  case WM_RBUTTONUP:
    return MouseMessage::right_up;
  case WM_MBUTTONDOWN:
    return MouseMessage::middle_down;
  case WM_MBUTTONUP:
    return MouseMessage::middle_up;
  case WM_XBUTTONDOWN:
    return MouseMessage::x_down;
  case WM_XBUTTONUP:
    return MouseMessage::x_up;
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK:
  case WM_XBUTTONDBLCLK:
    return MouseMessage::double_click;
  case WM_MOUSEWHEEL:
  case WM_MOUSEHWHEEL:
    return MouseMessage::wheel;
  default:
    return MouseMessage::move;
  }
}

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM message, LPARAM data) {
  const auto& event = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
  if (swallows_key(code, message, event, keyboard_procedure.load())) return 1;
  return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_hook_proc(int code, WPARAM message, LPARAM data) {
  const auto& event = *reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
  if (swallows_mouse(code, message, event, mouse_procedure.load())) return 1;
  return CallNextHookEx(nullptr, code, message, data);
}

// Installs the hook, runs this thread's message loop until `stop`, then takes the hook off.
Status run_hook(int kind, HOOKPROC hook_proc, const char* name, Stop stop) {
  MSG message;
  // The thread's message queue must exist before the stop can post to it.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  HHOOK hook = SetWindowsHookExW(kind, hook_proc, nullptr, 0);
  if (!hook)
    return fail(std::string("SetWindowsHookExW(") + name +
                ") failed: " + win32_error_text(GetLastError()));
  const DWORD thread = GetCurrentThreadId();
  StopCallback quit(stop, [thread] { PostThreadMessageW(thread, WM_QUIT, 0, 0); });
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  UnhookWindowsHookEx(hook);
  return {};
}

} // namespace

KeyHookRecord key_hook_record(std::uintptr_t message, const KBDLLHOOKSTRUCT& event) {
  return {event.vkCode, key_message_of(message), (event.flags & LLKHF_INJECTED) != 0};
}

MouseHookRecord mouse_hook_record(std::uintptr_t message, const MSLLHOOKSTRUCT& event) {
  return {mouse_message_of(message), event.mouseData, (event.flags & LLMHF_INJECTED) != 0,
          event.dwExtraInfo};
}

bool swallows_key(int code, std::uintptr_t message, const KBDLLHOOKSTRUCT& event,
                  KeyboardProcedure procedure) {
  return code == HC_ACTION && procedure &&
         procedure(key_hook_record(message, event)) == HookAnswer::swallow;
}

bool swallows_mouse(int code, std::uintptr_t message, const MSLLHOOKSTRUCT& event,
                    MouseProcedure procedure) {
  return code == HC_ACTION && procedure &&
         procedure(mouse_hook_record(message, event)) == HookAnswer::swallow;
}

Status LowLevelHooks::run_keyboard_hook(KeyboardProcedure procedure, SwallowedKeys, Stop stop) {
  keyboard_procedure.store(procedure);
  return run_hook(WH_KEYBOARD_LL, keyboard_hook_proc, "WH_KEYBOARD_LL", std::move(stop));
}

Status LowLevelHooks::run_mouse_hook(MouseProcedure procedure, SwallowedButtons, Stop stop) {
  mouse_procedure.store(procedure);
  return run_hook(WH_MOUSE_LL, mouse_hook_proc, "WH_MOUSE_LL", std::move(stop));
}

} // namespace qnvx::platform
