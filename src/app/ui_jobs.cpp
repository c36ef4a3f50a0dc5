#include "app/ui_jobs.h"

#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "app/debug_log.h"
#include "app/settings_files.h"
#include "feedback/feedback_entry.h"
#include "meter/meter_engine.h"
#include "meter/meter_lifecycle.h"
#include "platform/thread.h"
#include "shell/window_placement.h"

namespace qnvx::app {
namespace {

using platform::AppShell;

// Unbounded, first in first out, any number of producers and one consumer, without a lock:
// a producer links its node in with one atomic exchange (a linked queue in the manner of
// Vyukov's intrusive MPSC queue) and wakes the consumer only when it sleeps.
class JobChannel {
public:
  JobChannel() : head_(&stub_), tail_(&stub_) {}

  void push(UiJob job) {
    auto* node = new Node{std::move(job)};
    Node* prev = head_.exchange(node, std::memory_order_acq_rel);
    // Paired with the consumer's store of sleeping_ and re-check of the queue: either the
    // producer sees the consumer asleep, or the consumer sees this node.
    prev->next.store(node, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false))
      sleeping_.notify_one();
  }

  // Waits for the next job: briefly awake, since jobs come in bursts, then asleep.
  UiJob pop() {
    constexpr int kSpins = 64;
    for (;;) {
      for (int i = 0; i < kSpins; ++i) {
        if (auto job = try_pop()) return std::move(*job);
        std::this_thread::yield();
      }
      sleeping_.store(true, std::memory_order_seq_cst);
      if (auto job = try_pop()) {
        sleeping_.store(false);
        return std::move(*job);
      }
      sleeping_.wait(true);
    }
  }

private:
  struct Node {
    std::optional<UiJob> job;
    std::atomic<Node*> next{nullptr};
  };

  // The tail is a spent node whose successor holds the next job; that successor becomes
  // the new spent tail.
  std::optional<UiJob> try_pop() {
    Node* next = tail_->next.load(std::memory_order_seq_cst);
    if (!next) return std::nullopt;
    std::optional<UiJob> job = std::move(next->job);
    next->job.reset();
    if (tail_ != &stub_) delete tail_;
    tail_ = next;
    return job;
  }

  Node stub_;
  std::atomic<Node*> head_; // newest node, where producers link in
  Node* tail_;              // touched by the consumer only
  std::atomic<bool> sleeping_{false};
};

std::atomic<AppShell*> APP_HANDLE{nullptr};
// Held while a job uses the shell, so that the shell can be let go of between two jobs.
std::mutex SHELL_IN_USE;
std::atomic<JobChannel*> UI_JOBS{nullptr};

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
  if (n <= 5 || n % 500 == 0) debug_log("[EMIT-FAIL] #{} event={} err={}", n, event, ok.error());
}

bool window_visible(AppShell& shell, std::string_view label) {
  auto visible = shell.is_visible(label);
  return visible && *visible;
}

struct Performer {
  AppShell& shell;

  // Hides a visible window, else shows it (and gives it the focus); a failed visibility
  // query counts as hidden.
  void toggle(std::string_view label, bool focus) {
    on_main(shell, [&] {
      if (!shell.window_exists(label)) return 0;
      if (window_visible(shell, label)) {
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
      // The nominal 72 logical pixels, whatever size the ball is configured to.
      double size = 72;
      if (auto scale = shell.scale_factor("ball"))
        size = std::clamp(std::round(*scale * 72), 72.0, 288.0);
      platform::Point at = shell::clamp_to_virtual_screen(job.x, job.y, size);
      (void)shell.move("ball", at);
      return 0;
    });
  }
  void operator()(SaveConfig& job) {
    // Only ball moves post this; a lost position would otherwise go unnoticed.
    if (auto saved = save_config(job.config, job.ticket); !saved)
      debug_log("[CONFIG] saving the settings after a ball move failed: {}", saved.error());
  }
  void operator()(ZoneReset&) {
    if (auto* engine = meter::meter_engine()) {
      if (DEBUG_MODE) debug_log_str("[METER-ZONE] executing reset (zone change / wipe settle)");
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
      debug_log_str("[FRONT-WATCH] 主窗不存在，跳过 reload");
    } else if (**outcome) {
      debug_log_str("[FRONT-WATCH] reload() 已下发");
    } else {
      debug_log("[FRONT-WATCH] reload() 失败: {}", (*outcome)->error());
    }
  }
};

void ui_job_worker(JobChannel& channel) {
  for (;;) {
    UiJob job = channel.pop();
    std::lock_guard in_use(SHELL_IN_USE);
    AppShell* shell = APP_HANDLE.load();
    if (!shell) continue;
    try {
      std::visit(Performer{*shell}, job);
    } catch (const std::exception& e) {
      platform::report_escape("ui-job-worker", e.what());
    }
  }
}

} // namespace

void post_ui_job(UiJob job) {
  if (JobChannel* channel = UI_JOBS.load(std::memory_order_acquire)) channel->push(std::move(job));
}

void start_ui_job_worker(AppShell& shell) {
  AppShell* none = nullptr;
  APP_HANDLE.compare_exchange_strong(none, &shell);
  static std::once_flag once;
  std::call_once(once, [] {
    // The channel lives until the process ends, like the worker that drains it.
    auto* channel = new JobChannel();
    UI_JOBS.store(channel, std::memory_order_release);
    platform::spawn_thread("ui-job-worker", [channel](std::stop_token) {
      ui_job_worker(*channel);
    }).detach();
  });
}

void release_ui_job_shell() {
  APP_HANDLE.store(nullptr);
  // A job that took the shell before the store ends before the shell may go.
  std::lock_guard wait_for_job(SHELL_IN_USE);
}

AppShell* app_handle() {
  return APP_HANDLE.load();
}

void perform_ui_job(AppShell& shell, UiJob job) {
  std::visit(Performer{shell}, job);
}

} // namespace qnvx::app
