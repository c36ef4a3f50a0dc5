#include "app/ui_job_performer.h"

#include <cmath>
#include <future>

#include "app/settings_files.h"
#include "base/debug_log.h"
#include "feedback/feedback_entry.h"
#include "meter/meter_engine.h"
#include "meter/meter_lifecycle.h"
#include "shell/ball_commands.h"
#include "shell/window_geometry.h"

namespace qnvx::app {
namespace {

using namespace base;
using platform::AppShell;

// Runs `work` on the shell's main thread and waits for its result; none when the loop has
// ended before running it.
template <typename Work>
auto on_main(AppShell& shell, Work work) -> std::optional<decltype(work())> {
  using Result = decltype(work());
  auto promise = std::make_shared<std::promise<Result>>();
  auto result = promise->get_future();
  if (!shell.dispatch([promise, work = std::move(work)] { promise->set_value(work()); }))
    return std::nullopt;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt; // the loop ended with the work still queued
  }
}

void emit(AppShell& shell, std::string_view event, const std::string& payload) {
  auto ok = shell.emit(event, payload);
  if (ok) return;
  const std::uint64_t n = EMIT_FAIL_COUNT.fetch_add(1) + 1;
  if (n <= 5 || n % 500 == 0)
    base::debug_log("[EMIT-FAIL] #{} event={} err={}", n, event, ok.error());
}

struct Performer {
  AppShell& shell;

  // Hides a visible window, else shows it (and gives it the focus); a failed visibility
  // query counts as hidden.
  void toggle(std::string_view label, bool focus) {
    on_main(shell, [&] {
      if (!shell.window_exists(label)) return 0;
      if (shell::window_shown(shell, label)) {
        (void)shell.hide(label);
      } else {
        (void)shell.show(label);
        if (focus) (void)shell.focus(label);
      }
      return 0;
    });
  }

  void operator()(EmitText& job) {
    emit(shell, job.event, nlohmann::ordered_json(job.text).dump());
  }
  void operator()(EmitJsonText& job) { emit(shell, job.event, job.json); }
  void operator()(EmitJson& job) {
    emit(shell, job.event,
         job.payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  void operator()(ToggleMainWindow&) { toggle("main", true); }
  void operator()(ToggleMeterWindow&) { toggle("meter", false); }
  void operator()(MainActorChanged& job) {
    if (auto* engine = meter::meter_engine())
      meter::on_main_actor_changed(*engine, job.actor_id, job.name, job.previous_known,
                                   job.previous_id, job.previous_name);
  }
  void operator()(MoveBall& job) {
    on_main(shell, [this, &job] {
      if (!shell.window_exists("ball")) return 0;
      // The nominal side at the ball's scale, whatever size the ball is configured to.
      constexpr double kSide = shell::kBallNominalSide;
      std::int32_t size = shell::kBallNominalSide;
      if (auto scale = shell.scale_factor("ball"))
        size = static_cast<std::int32_t>(std::clamp(std::round(*scale * kSide), kSide, 4 * kSide));
      platform::Point at = shell::clamp_to_virtual_screen(job.x, job.y, size);
      (void)shell.move("ball", at);
      return 0;
    });
  }
  void operator()(SaveConfig& job) {
    // Only ball moves post this; a lost position would otherwise go unnoticed.
    if (auto saved = save_config(job.config, job.ticket); !saved)
      base::debug_log("[CONFIG] saving the settings after a ball move failed: {}", saved.error());
  }
  void operator()(ZoneReset&) {
    if (auto* engine = meter::meter_engine()) {
      if (base::DEBUG_MODE)
        base::debug_log_str("[METER-ZONE] executing reset (zone change / wipe settle)");
      meter::reset_meter(*engine, true);
    }
  }
  void operator()(PvpWrapUp& job) {
    if (auto* engine = meter::meter_engine()) meter::finish_pvp_session(*engine, job.idle_ms);
  }
  void operator()(PlayStreakVoice& job) { feedback::play_streak_voice(job.count); }
  void operator()(ArchiveStreak& job) { feedback::archive_streak(job.count, job.feed); }
  void operator()(ReloadMainPage&) {
    auto outcome = on_main(shell, [this]() -> std::optional<Status> {
      if (!shell.window_exists("main")) return std::nullopt;
      return shell.reload("main");
    });
    if (!outcome) return;
    if (!*outcome) {
      base::debug_log_str("[FRONT-WATCH] 主窗不存在，跳过 reload");
    } else if (**outcome) {
      base::debug_log_str("[FRONT-WATCH] reload() 已下发");
    } else {
      base::debug_log("[FRONT-WATCH] reload() 失败: {}", (*outcome)->error());
    }
  }
};

void perform_in_place(AppShell& shell, UiJob& job) {
  std::visit(Performer{shell}, job);
}

} // namespace

void perform_ui_job(AppShell& shell, UiJob job) {
  std::visit(Performer{shell}, job);
}

void start_ui_jobs(AppShell& shell) {
  set_ui_job_performer(perform_in_place);
  start_ui_job_worker(shell);
}

} // namespace qnvx::app
