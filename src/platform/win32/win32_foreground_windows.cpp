#include "platform/win32/win32_foreground_windows.h"

#include <windows.h>

namespace qnvx::platform {
namespace {

HWND handle_of(NativeWindow window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// imm32's three calls, looked up once; the library is kept to the end of the process.
struct InputMethodCalls {
  using GetContext = void*(WINAPI*)(HWND);
  using GetOpenStatus = BOOL(WINAPI*)(void*);
  using ReleaseContext = BOOL(WINAPI*)(HWND, void*);
  GetContext get_context = nullptr;
  GetOpenStatus get_open_status = nullptr;
  ReleaseContext release_context = nullptr;
};

const InputMethodCalls* input_method_calls() {
  static const InputMethodCalls* calls = []() -> const InputMethodCalls* {
    HMODULE imm = LoadLibraryW(L"imm32.dll");
    if (!imm) return nullptr;
    static InputMethodCalls found{
        reinterpret_cast<InputMethodCalls::GetContext>(
            reinterpret_cast<void*>(GetProcAddress(imm, "ImmGetContext"))),
        reinterpret_cast<InputMethodCalls::GetOpenStatus>(
            reinterpret_cast<void*>(GetProcAddress(imm, "ImmGetOpenStatus"))),
        reinterpret_cast<InputMethodCalls::ReleaseContext>(
            reinterpret_cast<void*>(GetProcAddress(imm, "ImmReleaseContext")))};
    if (!found.get_context || !found.get_open_status || !found.release_context) return nullptr;
    return &found;
  }();
  return calls;
}

} // namespace

NativeWindow Win32ForegroundWindows::foreground() {
  return reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
}

void Win32ForegroundWindows::activate(NativeWindow window) {
  SetForegroundWindow(handle_of(window));
}

bool Win32ForegroundWindows::exists(NativeWindow window) {
  return window != 0 && IsWindow(handle_of(window));
}

std::optional<std::uint32_t> Win32ForegroundWindows::process_id(NativeWindow window) {
  DWORD process = 0;
  if (window == 0 || GetWindowThreadProcessId(handle_of(window), &process) == 0) return {};
  return process;
}

std::uint32_t Win32ForegroundWindows::own_process_id() {
  return GetCurrentProcessId();
}

bool Win32ForegroundWindows::shows_caret(NativeWindow window) {
  const HWND hwnd = handle_of(window);
  const DWORD thread = window ? GetWindowThreadProcessId(hwnd, nullptr) : 0;
  if (thread == 0) return false;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(thread, &info) || !info.hwndCaret) return false;
  return info.hwndCaret == hwnd || IsChild(hwnd, info.hwndCaret);
}

std::optional<bool> Win32ForegroundWindows::input_method_open(NativeWindow window) {
  const InputMethodCalls* imm = input_method_calls();
  if (!imm) return std::nullopt;
  const HWND hwnd = handle_of(window);
  void* context = imm->get_context(hwnd);
  if (!context) return false;
  const bool open = imm->get_open_status(context) != 0;
  imm->release_context(hwnd, context);
  return open;
}

} // namespace qnvx::platform
