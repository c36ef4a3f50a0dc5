// The Linux implementations of the platform facilities that need no display toolkit.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/absent_facilities.h"
#include "platform/desktop_shell.h"
#include "platform/linux/linux_paths.h"
#include "platform/linux/pcap_source.h"
#include "platform/linux/wall_time.h"
#include "platform/linux/x11_foreground_windows.h"
#include "platform/linux/x11_input_hooks.h"
#include "platform/linux/x11_key_output.h"
#include "platform/linux/x11_key_state.h"
#include "platform/linux/x11_screens.h"
#include "platform/linux/xdg_link_opener.h"
#include "platform/services.h"

namespace qnvx::platform {
namespace {

class LinuxClock final : public Clock {
public:
  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
  std::uint64_t wall_ms() const override {
    return unix_ms_of(std::chrono::system_clock::now().time_since_epoch());
  }
  std::int64_t performance_counter() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  std::int64_t performance_frequency() const override { return 1'000'000'000; }
  void sleep_for(std::chrono::nanoseconds duration) const override {
    std::this_thread::sleep_for(duration);
  }
  bool sleep_unless_stopped(std::chrono::nanoseconds duration, Stop stop) const override {
    return stop.sleep_for(duration);
  }
};

class LinuxEnv final : public Env {
public:
  std::optional<std::string> get(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }
};

// The locale variables in the order the C library honours them, mapped onto the Windows
// display-language identifiers whose rules the rest of the program applies.
class LinuxLocale final : public Locale {
public:
  explicit LinuxLocale(const Env& env) : env_(env) {}
  std::uint16_t ui_language_id() const override {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      auto value = env_.get(var);
      if (value && !value->empty()) return language_id(*value);
    }
    return kEnglishUs;
  }

private:
  static constexpr std::uint16_t kEnglishUs = 0x0409;
  static std::uint16_t language_id(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    struct Entry {
      std::string_view prefix;
      std::uint16_t id;
    };
    static constexpr Entry kTable[] = {
        {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404},
        {"zh", 0x0804},    {"ko", 0x0412},    {"ja", 0x0411},    {"en_GB", 0x0809},
    };
    for (auto [prefix, id] : kTable)
      if (locale.starts_with(prefix)) return id;
    return kEnglishUs;
  }
  const Env& env_;
};

// The user's own key stands for the headless host, which is always there; the machine's
// key stands for the desktop window host, there when the build has it and a display is
// named.
class LinuxWebRuntime final : public WebRuntime {
public:
  explicit LinuxWebRuntime(const Env& env) : env_(env) {}
  bool present_at(std::string_view registry_key) const override {
    return registry_key.starts_with("HKCU\\") || desktop_host_available(env_);
  }

private:
  const Env& env_;
};

// Without a display the box becomes a line on standard error; the desktop host stands in
// a real dialog while it runs.
class StderrMessageBox final : public MessageBox {
public:
  void show(std::string_view caption, std::string_view text, MessageIcon) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
};

// libpcap captures without a driver file or a service of its own.
class LinuxDriverService final : public DriverService {
public:
  bool applicable() const override { return false; }
  std::unique_ptr<ServiceManager> open_manager() override { return nullptr; }
};

// Nothing of the process runs after it: what must outlive it (the crash log) is written first.
class ExitTerminator final : public ProcessTerminator {
public:
  void terminate(int exit_code) override { ::_exit(exit_code); }
};

} // namespace

Services system_services() {
  static LinuxClock clock;
  static LinuxEnv env;
  static LinuxPaths paths(env);
  static X11Screens screens;
  static StderrMessageBox box;
  static LinuxLocale locale(env);
  static LinuxWebRuntime web_runtime(env);
  static NoDisplayDialogs dialogs;
  static PcapSource packet_source;
  static LinuxDriverService driver_service;
  static NoDisplayClipboard clipboard;
  static X11KeyState key_state;
  static X11KeyOutput key_output;
  static NoVirtualKeyboard virtual_keyboard;
  // Never freed: the hook threads may still be inside it while the process ends.
  static auto* input_hooks = new X11InputHooks();
  static ExitTerminator terminator;
  static XdgLinkOpener link_opener(env);
  static X11ForegroundWindows foreground_windows;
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
          input_hooks,
          &terminator,
          &foreground_windows,
          &link_opener};
}

} // namespace qnvx::platform
