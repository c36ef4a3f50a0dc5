// The Linux implementations of the platform facilities that need no display toolkit.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/linux/linux_paths.h"
#include "platform/linux/x11_screens.h"
#include "platform/services.h"

namespace qnvx::platform {
namespace {

class LinuxClock final : public Clock {
public:
  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
  std::uint64_t wall_ms() const override {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
  std::int64_t performance_counter() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  std::int64_t performance_frequency() const override { return 1'000'000'000; }
};

class LinuxEnv final : public Env {
public:
  std::optional<std::string> get(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }
};

// Without a display toolkit the box becomes a line on standard error; the desktop host
// shows a real dialog.
class StderrMessageBox final : public MessageBox {
public:
  void show(std::string_view caption, std::string_view text, MessageIcon) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
};

} // namespace

Services system_services() {
  static LinuxClock clock;
  static LinuxEnv env;
  static LinuxPaths paths(env);
  static X11Screens screens;
  static StderrMessageBox box;
  return {&clock, &env, &paths, &screens, &box};
}

} // namespace qnvx::platform
