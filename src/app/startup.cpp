#include "app/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <shared_mutex>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/diagnostics.h"
#include "app/dispatcher.h"
#include "app/host.h"
#include "app/i18n.h"
#include "app/settings_files.h"
#include "app/tasks.h"
#include "app/tray.h"
#include "app/ui_job_performer.h"
#include "base/debug_log.h"
#include "base/settings_record.h"
#include "base/ui_jobs.h"
#include "capture/capture_supervisor.h"
#include "feedback/feedback_entry.h"
#include "history/character_archive.h"
#include "input/hotkeys.h"
#include "input/input_hooks.h"
#include "input/input_workers.h"
#include "input/key_output.h"
#include "meter/meter_engine.h"
#include "meter/meter_event_sink.h"
#include "meter/meter_lifecycle.h"
#include "meter/meter_simulator.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "sense/sense_settings.h"
#include "sense/sense_windows.h"
#include "services/online_workers.h"
#include "shell/ball_commands.h"
#include "shell/front_watchdog.h"
#include "shell/window_catalogue.h"
#include "shell/window_placement.h"

namespace qnvx::app {

using platform::AppShell;
using platform::Unit;
using web_host::Json;
using web_host::PageCall;
using web_host::Reply;

namespace {

constexpr std::size_t kContextStackBytes = 8u << 20;

// The settings setup reads, copied under the read lock.
struct SetupSettings {
  std::optional<double> ball_size;
  bool ball_click_through = false;
  bool highlight_click_through = false;
};

SetupSettings setup_settings() {
  AppState& state = app_state();
  std::shared_lock lock(state.config_mutex);
  const base::AppConfig& c = state.config;
  return {c.ball_size, c.ball_click_through.value_or(false),
          c.highlight_click_through.value_or(false)};
}

// The main window's size from window-state.json when it is usable: a current file (v 2 or
// later) with a finite size of at least 820 x 460. None otherwise.
std::optional<LogicalSize> remembered_main_size() {
  const auto state = load_window_state();
  if (!state || state->v < 2 || !std::isfinite(state->w) || !std::isfinite(state->h) ||
      state->w < 820 || state->h < 460)
    return std::nullopt;
  return LogicalSize{state->w, state->h};
}

std::string size_text(std::optional<LogicalSize> size) {
  if (!size) return "unknown";
  return fmt::format("{}x{}", std::llround(size->width), std::llround(size->height));
}

void restore_ball_position(AppShell& shell) {
  auto at = shell::ball_position();
  if (!at || !shell.window_exists("ball")) return;
  shell::suppress_move_save_briefly();
  (void)shell.move("ball", *at);
}

void restore_overlay_positions(AppShell& shell) {
  for (const shell::OverlayWindow& overlay : shell::OVERLAY_WINDOWS) {
    const std::string_view label = overlay.label;
    if (!shell.window_exists(label)) continue;
    if (auto pos = load_overlay_pos(label)) {
      shell::place_window(shell, label, pos->first, pos->second);
      base::debug_log("[WIN] {} overlay pos restored from memory: ({},{}) logical", label,
                      std::llround(pos->first), std::llround(pos->second));
    } else {
      base::debug_log("[WIN] {} overlay pos: no memory, keep conf default", label);
    }
  }
}

void prepare_ball(AppShell& shell, const SetupSettings& settings, SetupThreads& threads) {
  if (!shell.window_exists("ball")) return;
  if (shell.set_background("ball", platform::Surface::window, std::nullopt))
    (void)shell.set_background("ball", platform::Surface::page, std::nullopt);
  const double scale = shell.scale_factor("ball").value_or(1.0);
  const std::uint32_t diameter = shell::ball_diameter(settings.ball_size, scale);
  (void)shell.resize("ball", {double(diameter), double(diameter), Unit::physical});
  threads.push_back(platform::spawn_thread("ball-region", [&shell, diameter](platform::Stop stop) {
    shell::ball_region_later(shell, diameter, stop);
  }));
  if (settings.ball_click_through)
    threads.push_back(platform::spawn_thread("ball-through", [&shell](platform::Stop stop) {
      shell::ball_click_through_later(shell, stop);
    }));
}

void prepare_main_window(AppShell& shell, SetupThreads& threads) {
  if (!shell.window_exists("main")) return;
  const double scale = shell.scale_factor("main").value_or(1.0);
  std::optional<LogicalSize> work_area;
  if (auto primary = platform::screens().primary())
    work_area = LogicalSize{primary->work_area.width / scale, primary->work_area.height / scale};
  const auto remembered = remembered_main_size();
  const LogicalSize size = main_window_size(work_area, remembered);

  shell::MAIN_SIZE_SAVE_SUPPRESSED = true;
  (void)shell.resize("main", {size.width, size.height, Unit::logical});
  threads.push_back(platform::spawn_thread("main-unsuppress", shell::main_size_unsuppress));
  (void)shell.set_title("main", fmt::format("aionTessavo {}", BUILD_VERSION));
  if (base::DEBUG_MODE)
    base::debug_log("[BOOT] main window size: scale={:.2f} avail={} saved={} -> {}x{}", scale,
                    size_text(work_area), remembered ? size_text(remembered) : "none",
                    std::llround(size.width), std::llround(size.height));
  (void)shell.show("main");
  (void)shell.focus("main");
}

void open_sense_windows_on_request(AppShell& shell) {
  auto value = platform::env().get("QNVX_SENSE_OPEN");
  auto labels = sense_open_labels(value);
  if (labels.empty()) return;
  if (base::DEBUG_MODE)
    base::debug_log("[SENSE] QNVX_SENSE_OPEN={} -> auto open [\"{}\"]（验收辅助）", *value,
                    fmt::join(labels, "\", \""));
  spawn_task([&shell, labels] { sense::sense_auto_open(shell, labels); });
}

// The simulator is a way to see the meter without the game, so with it switched on the meter
// starts at once and its window opens.
void start_simulated_meter(AppShell& shell) {
  meter::MeterEngine* engine = meter::meter_engine();
  if (!meter::meter_simulator_switched_on() || !engine) return;
  if (!meter::start_meter(*engine)) return; // the meter has logged why
  if (shell.window_exists("meter")) (void)shell.show("meter");
}

// Runs the steps of the exit: engine idle and current key cleared, then whatever the key
// output still holds down let go, so that no key stays pressed in the game.
void settle_engine() {
  AppState& state = app_state();
  state.engine.phase.exchange(input::EnginePhase::idle);
  platform::input_hooks().renew_swallowing();
  state.current_key.set(std::nullopt);
  input::release_pressed_keys();
}

} // namespace

AppContext build_app_context() {
  return {shell::configured_windows()};
}

EntryPoints default_entry_points() {
  return {services::cleanup_hosts, [](const RunOptions& options) { return run(options); }};
}

int main_entry(std::span<const std::string_view> args, const EntryPoints& entry) {
  if (std::ranges::find(args, std::string_view("--cleanup-hosts")) != args.end()) {
    entry.cleanup_hosts();
    return 0;
  }
  auto options = parse_command_line(args.empty() ? args : args.subspan(1));
  if (!options) {
    std::fprintf(stderr, "dps_quenvar: %s\n%.*s", options.error().c_str(),
                 static_cast<int>(kUsage.size()), kUsage.data());
    return 2;
  }
  return entry.run(*options);
}

LogicalSize main_window_size(std::optional<LogicalSize> work_area,
                             std::optional<LogicalSize> remembered) {
  LogicalSize size = remembered.value_or(LogicalSize{1030, 1057});
  if (work_area) {
    size.width = std::max(820.0, std::min(size.width, std::max(work_area->width - 24, 820.0)));
    size.height = std::max(480.0, std::min(size.height, std::max(work_area->height - 24, 480.0)));
  } else {
    size.width = std::max(size.width, 820.0);
    size.height = std::max(size.height, 480.0);
  }
  return {std::round(size.width), std::round(size.height)};
}

shell::PlacementStore placement_store() {
  shell::PlacementStore store;
  store.load_overlay_pos = load_overlay_pos;
  store.save_overlay_pos = save_overlay_pos;
  store.save_window_state = save_window_state;
  store.ball_position = []() -> std::optional<platform::Point> {
    AppState& state = app_state();
    std::shared_lock lock(state.config_mutex);
    const auto& at = state.config.ball_position;
    if (!at) return std::nullopt;
    return platform::Point{(*at)[0], (*at)[1], Unit::physical};
  };
  store.store_ball_position = [](std::int32_t x, std::int32_t y) {
    change_and_post_settings(
        [x, y](base::AppConfig& c) {
          c.ball_position = {{double(x), double(y)}};
        },
        Generation::keep);
  };
  return store;
}

std::expected<base::SenseCfg, std::string>
change_sense_settings(const std::function<void(base::SenseCfg&)>& change) {
  SettingsCopy copy =
      change_settings([&change](base::AppConfig& c) { change(c.sense); }, Generation::keep);
  if (auto saved = save_config(copy.config, copy.ticket); !saved)
    return std::unexpected(saved.error());
  return std::move(copy.config.sense);
}

std::vector<std::string> sense_open_labels(std::optional<std::string_view> value) {
  if (!value) return {};
  std::string_view v = *value;
  const auto first = v.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  v = v.substr(first, v.find_last_not_of(" \t\r\n\f\v") - first + 1);
  if (v == "buff") return {"sense-buff"};
  if (v == "cd") return {"sense-cd"};
  if (v == "both") return {"sense-buff", "sense-cd"};
  return {};
}

std::shared_ptr<capture::GameEventSink> game_event_sink() {
  return std::make_shared<meter::MeterEventSink>([] {
    AppState& state = app_state();
    std::shared_lock lock(state.config_mutex);
    return state.config.direction_monitor;
  });
}

Status setup_app(AppShell& shell, SetupThreads& threads,
                 std::optional<capture::CaptureSession>& capture) {
  // The event channel's jobs reach every subsystem, so this layer opens it.
  start_ui_jobs(shell);
  input::start_input_workers(shell);
  threads.push_back(shell::start_front_watchdog());
  input::set_system_key_repeat(true);
  services::spawn_hosts_optimizer();
  feedback::init_sound_settings();
  services::spawn_events_feed_worker();
  input::start_hotkey_simulator();
  (void)app_state();
  sense::set_sense_settings_source([] {
    AppState& state = app_state();
    std::shared_lock lock(state.config_mutex);
    return state.config.sense;
  });
  sense::set_sense_settings_change(change_sense_settings);
  input::reapply_hotkeys();
  services::spawn_update_check(shell);
  services::start_legacy_update_check(shell);
  input::start_input_hooks();
  if (base::DEBUG_MODE)
    base::debug_log("[BOOT] {} 标准模式启动（日志写在 exe 同目录 debug.log）", BUILD_VERSION);
  base::debug_log_str(
      "[CD-PROBE] armed 技能冷却取证已接入（v24 测试包）：放几个技能就会有 start 行");
  // The capture reaches no shell; it goes on until run() lets its session go.
  capture.emplace(game_event_sink());
  capture->supervise();
  meter::init_meter_engine();
  if (base::DEBUG_MODE) base::debug_log_str("[METER] engine initialized");

  const SetupSettings settings = setup_settings();
  // The windows exist: from here on the user's placements are remembered, and the
  // program's own are held off.
  shell::start_window_memory(shell, placement_store());
  restore_ball_position(shell);
  restore_overlay_positions(shell);
  prepare_ball(shell, settings, threads);
  if (shell.window_exists("highlight") && settings.highlight_click_through)
    threads.push_back(platform::spawn_thread("highlight-thru", [&shell](platform::Stop stop) {
      shell::highlight_click_through_later(shell, stop);
    }));
  prepare_main_window(shell, threads);
  start_simulated_meter(shell);

  if (auto tray = build_tray(shell); !tray) return tray;
  threads.push_back(platform::spawn_thread(
      "sense-restore", [&shell](platform::Stop) { shell::sense_boot_restore_scheduler(shell); }));
  open_sense_windows_on_request(shell);
  return {};
}

void on_run_event(AppShell&, const platform::RunEvent& event) {
  if (event.kind != platform::RunEvent::Kind::exit_requested) return;
  settle_engine();
  if (auto* engine = meter::meter_engine()) {
    auto& archive = history::character_archive();
    history::merge_aether_observations(archive, meter::list_aether_records(*engine));
    history::flush_character_archive(archive);
  }
}

void quit_sequence(AppShell& shell) {
  settle_engine();
  if (!shell.request_exit(0)) std::exit(0);
}

int run(const RunOptions& options, const RunHooks& hooks) {
  // First, so that a stop signal from here on is kept for the quit sequence.
  const platform::StopSignals stop_signals;
  const base::PanicHook panic_hook;
  const platform::StoppableThread self_test = start_crash_self_test();
  const platform::StoppableThread memwatch = start_memwatch();

  const bool runtime_present = std::ranges::any_of(kWebViewRuntimeKeys, [](std::string_view key) {
    return platform::web_runtime().present_at(key);
  });
  if (!runtime_present) {
    set_ui_language(system_ui_language());
    platform::message_box().show(i18n_text("wv2.title"), i18n_text("wv2.msg"),
                                 platform::MessageIcon::info);
    return 1;
  }

  AppContext context;
  auto built =
      platform::run_on_new_stack(kContextStackBytes, [&] { context = hooks.build_context(); });
  if (!built) {
    if (built.error().kind == platform::ThreadFailure::Kind::escaped) {
      std::fprintf(stderr, "dps_quenvar: the application context panicked during creation: %s\n",
                   built.error().what.c_str());
    } else {
      std::fprintf(stderr,
                   "dps_quenvar: cannot start the thread that builds the application "
                   "context: %s\n",
                   built.error().what.c_str());
    }
    return 101;
  }

  HostConfig host_config;
  host_config.web_port = options.web_port;
  host_config.token_file = options.token_file;
  host_config.desktop = !options.headless;
  host_config.page_storage = base::config_dir() / "webview";
  auto host = Host::start(std::move(host_config), invoke_handler);
  if (!host) {
    std::fprintf(stderr, "dps_quenvar: building the application failed: %s\n",
                 host.error().c_str());
    return 101;
  }
  AppShell& shell = (*host)->shell();
  // A stop signal quits as the quit command does; one that comes before the loop runs waits
  // for it in the loop's queue.
  const platform::StoppableThread stop_watch =
      stop_signals.watch([&shell] { (void)shell.dispatch([&shell] { quit_sequence(shell); }); });
  for (const auto& window : context.windows)
    (void)shell.create_window(window);
  if (const auto& reason = (*host)->headless_reason())
    std::printf("[WEB] no window host (%s): running headless\n", reason->c_str());
  std::printf("[WEB] main page: %s/index.html?label=main (with its access token in %s)\n",
              (*host)->bridge().origin().c_str(), (*host)->token_file().string().c_str());
  std::fflush(stdout);

  SetupThreads setup_threads; // declared after the host, so they end before the shell goes
  std::optional<capture::CaptureSession> capture;
  auto code = shell.run([&] { return setup_app(shell, setup_threads, capture); },
                        [&shell](const platform::RunEvent& e) { on_run_event(shell, e); });
  // The capture's threads decode into the sinks and post to the event channel: they stop
  // first.
  capture.reset();
  // The memory's saves reach the shell and post to the event channel.
  shell::stop_window_memory();
  // The hotkeys reach the shell and post to the event channel; the hooks feed them.
  input::stop_input_hooks();
  input::stop_hook_dispatch();
  // The meter and its simulator go on posting events until the process ends; none may reach
  // the shell once the host that owns it is gone. Tasks reach the shell too, and end first
  // (a window call that comes after the loop ended fails at once).
  base::stop_ui_job_worker();
  wait_for_tasks();
  if (!code) {
    std::fprintf(stderr, "dps_quenvar: setup failed: %s\n", code.error().c_str());
    return 101;
  }
  return *code;
}

} // namespace qnvx::app
