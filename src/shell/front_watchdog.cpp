#include "shell/front_watchdog.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "input/front_heartbeat.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::shell {

using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kStallMs = 5000;
constexpr std::uint64_t kGraceMs = 12'000;
constexpr std::uint64_t kSilenceMs = 12'000;
constexpr std::uint64_t kReloadSpacingMs = 10'000;
constexpr std::uint64_t kStartDelayS = 20;
constexpr int kMaxReloads = 3;
constexpr int kMaxStallLines = 5;
constexpr std::uint64_t kNeverPolled = std::numeric_limits<std::uint64_t>::max();

std::uint64_t whole_ms(std::chrono::nanoseconds d) {
  return d.count() <= 0 ? 0 : static_cast<std::uint64_t>(d.count()) / 1'000'000;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kNeverPolled - b ? kNeverPolled : a + b;
}

// Whether the main window is visible and not minimised; none without the application handle
// or the window. A failed query counts as hidden, or as not minimised.
std::optional<bool> main_on_screen() {
  std::optional<bool> on_screen;
  (void)base::use_app_handle([&](platform::AppShell& shell) {
    if (!shell.window_exists("main")) return;
    const bool visible = shell.is_visible("main").value_or(false);
    const bool minimized = shell.is_minimized("main").value_or(false);
    on_screen = visible && !minimized;
  });
  return on_screen;
}

struct Watch {
  std::uint64_t last_heartbeat = 0;
  std::uint64_t grace_until = 0;
  int reloads = 0;
  std::uint64_t last_reload = 0; // 0: none yet
  int stall_lines = 0;
  bool limit_written = false;

  void rearm(std::uint64_t heartbeat) {
    last_heartbeat = heartbeat;
    reloads = 0;
    limit_written = false;
  }

  void pass(std::uint64_t gap, std::uint64_t uptime_s) {
    const std::uint64_t now = input::ms_since_heartbeat_epoch();
    const std::uint64_t heartbeat = input::FRONT_HEARTBEAT_MS.load();
    if (gap > kStallMs) {
      grace_until = saturating_add(now, kGraceMs);
      rearm(heartbeat);
      if (stall_lines < kMaxStallLines) {
        base::debug_log("[FRONT-WATCH] 检测到进程级卡顿 {}ms（非界面故障），跳过本轮判定", gap);
        ++stall_lines;
      }
      return;
    }
    if (uptime_s < kStartDelayS || !base::app_handle()) return;
    const std::optional<bool> on_screen = main_on_screen();
    if (!on_screen) return;
    if (!*on_screen) {
      grace_until = saturating_add(now, kGraceMs);
      return;
    }
    if (heartbeat > last_heartbeat) {
      rearm(heartbeat);
      return;
    }
    if (now < grace_until) return;
    const std::uint64_t age =
        heartbeat == 0 ? kNeverPolled : (now >= heartbeat - 1 ? now - (heartbeat - 1) : 0);
    const bool spaced = last_reload == 0 || now - last_reload >= kReloadSpacingMs;
    if (spaced && age >= kSilenceMs && reloads < kMaxReloads) {
      ++reloads;
      base::debug_log("[FRONT-WATCH] 主界面 {}ms 无心跳（第 {} 次）→ 下发 reload",
                      age == kNeverPolled ? 999'999 : age, reloads);
      base::post_ui_job(base::ReloadMainPage{});
      last_reload = now;
      return;
    }
    if (reloads >= kMaxReloads && !limit_written) {
      base::debug_log("[FRONT-WATCH] 自愈已达上限 {} 次仍无心跳，停止重载（界面需人工重启）",
                      reloads);
      limit_written = true;
    }
  }
};

} // namespace

platform::StoppableThread start_front_watchdog() {
  try {
    return platform::spawn_thread("front-watchdog", run_front_watchdog);
  } catch (const std::system_error&) {
    return {};
  }
}

void run_front_watchdog(platform::Stop stop) {
  const platform::Clock& clock = platform::clock();
  (void)input::heartbeat_epoch(); // the zero point of "now", unless get_snapshot came first
  const std::chrono::nanoseconds started = clock.monotonic();
  std::chrono::nanoseconds previous = started;
  Watch watch;
  while (clock.sleep_unless_stopped(1s, stop)) {
    const std::chrono::nanoseconds woke = clock.monotonic();
    const std::uint64_t gap = whole_ms(woke - previous);
    previous = woke;
    watch.pass(gap, whole_ms(woke - started) / 1000);
  }
}

} // namespace qnvx::shell
