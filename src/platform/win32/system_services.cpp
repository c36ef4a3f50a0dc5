// The Win32 implementations of the platform facilities.

#include <cstdlib>
#include <thread>

#include <windows.h>
#undef MessageBox // the Windows header names its call so; the interface keeps the word

#include "platform/absent_facilities.h"
#include "platform/services.h"
#include "platform/win32/divert_capture.h"
#include "platform/win32/low_level_hooks.h"
#include "platform/win32/registry.h"
#include "platform/win32/send_input.h"
#include "platform/win32/shell_link_opener.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_foreground_windows.h"
#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_screens.h"

namespace qnvx::platform {
namespace {

std::int64_t query_performance_counter() {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

std::int64_t query_performance_frequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

class Win32Clock final : public Clock {
public:
  std::chrono::nanoseconds monotonic() const override {
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const std::int64_t count = query_performance_counter();
    return std::chrono::seconds(count / frequency_) +
           std::chrono::nanoseconds((count % frequency_) * 1'000'000'000 / frequency_);
  }
  std::uint64_t wall_ms() const override {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // 100-ns ticks since 1601; the Unix epoch is 11644473600 s later.
    constexpr std::uint64_t kUnixEpochTicks = 116'444'736'000'000'000;
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return ticks < kUnixEpochTicks ? 0 : (ticks - kUnixEpochTicks) / 10'000;
  }
  std::int64_t performance_counter() const override { return query_performance_counter(); }
  std::int64_t performance_frequency() const override { return frequency_; }
  void sleep_for(std::chrono::nanoseconds duration) const override {
    std::this_thread::sleep_for(duration);
  }
  bool sleep_unless_stopped(std::chrono::nanoseconds duration, Stop stop) const override {
    return stop.sleep_for(duration);
  }

private:
  const std::int64_t frequency_ = query_performance_frequency();
};

class Win32Env final : public Env {
public:
  std::optional<std::string> get(std::string_view name) const override {
    const std::wstring wide_name = wide_text(name);
    std::wstring value(64, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (length < value.size()) {
        value.resize(length);
        return utf8_text(value);
      }
      value.resize(length);
    }
  }
};

class Win32Locale final : public Locale {
public:
  std::uint16_t ui_language_id() const override { return GetUserDefaultUILanguage(); }
};

class Win32MessageBox final : public MessageBox {
public:
  void show(std::string_view caption, std::string_view text, MessageIcon icon) override {
    const UINT style = icon == MessageIcon::error     ? MB_ICONERROR
                       : icon == MessageIcon::warning ? MB_ICONWARNING
                                                      : MB_ICONINFORMATION;
    MessageBoxW(nullptr, wide_text(text).c_str(), wide_text(caption).c_str(),
                MB_OK | style | MB_SETFOREGROUND);
  }
};

// The capture driver's service is installed by a later step of the Windows build; until then
// there is none to manage.
class NoDriverService final : public DriverService {
public:
  bool applicable() const override { return false; }
  std::unique_ptr<ServiceManager> open_manager() override { return nullptr; }
};

// Nothing of the process runs after it: what must outlive it (the crash log) is written first.
class ExitTerminator final : public ProcessTerminator {
public:
  void terminate(int exit_code) override {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  }
};

} // namespace

Services system_services() {
  static Win32Clock clock;
  static Win32Env env;
  static Win32Paths paths;
  static Win32MessageBox box;
  static Win32Locale locale;
  static NoDisplayDialogs dialogs;
  static NoDriverService driver_service;
  static Win32Screens screens;
  static RegistryWebRuntime web_runtime;
  static DivertSource packet_source(paths.executable_dir());
  static Win32Clipboard clipboard;
  static AsyncKeyState key_state;
  static SendInputKeyOutput key_output;
  static NoVirtualKeyboard virtual_keyboard;
  static LowLevelHooks input_hooks;
  static ExitTerminator terminator;
  static Win32ForegroundWindows foreground_windows;
  static ShellLinkOpener link_opener;
  return {&clock,
          &env,
          &paths,
          &screens,
          &box,
          &locale,
          &web_runtime,
          &dialogs,
          &packet_source,
          &driver_service,
          &clipboard,
          &key_state,
          &key_output,
          &virtual_keyboard,
          &input_hooks,
          &terminator,
          &foreground_windows,
          &link_opener};
}

} // namespace qnvx::platform
