#include "app/app_state.h"

#include <memory>

#include "app/diagnostics.h"
#include "app/i18n.h"
#include "app/settings_files.h"
#include "app/tray.h"
#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "capture/region.h"
#include "input/engine_context.h"
#include "input/engine_snapshot.h"
#include "input/hotkeys.h"
#include "input/input_workers.h"
#include "platform/services.h"
#include "shell/shell_context.h"

namespace qnvx::app {
namespace {

// Turning debug mode on starts a new section of the memory log.
void set_debug_flag(bool on) {
  if (!base::DEBUG_MODE.exchange(on) && on) write_memwatch_header();
}

void init_app_state(AppState& state) {
  base::AppConfig config = load_config();
  set_debug_flag(config.debug_mode);
  input::fallback_backend(config);
  capture::decide_region(config.region_override);
  config.hotkey_bindings = input::repair_hotkey_bindings(config.hotkey_bindings);
  input::apply_hotkey_table(config.hotkey_bindings, config.chat_hotkey, config.chat_bar_enabled);
  state.config = std::move(config);
}

// APP_STATE, made under STATE_MUTEX. Never freed but by reset_app_state: workers may still
// read it while the process ends.
std::mutex STATE_MUTEX;
std::atomic<AppState*> APP_STATE{nullptr};

} // namespace

AppState& app_state() {
  if (AppState* state = APP_STATE.load(std::memory_order_acquire)) return *state;
  std::lock_guard lock(STATE_MUTEX);
  if (AppState* state = APP_STATE.load(std::memory_order_relaxed)) return *state;
  auto made = std::make_unique<AppState>();
  init_app_state(*made);
  APP_STATE.store(made.get(), std::memory_order_release);
  return *made.release();
}

void reset_app_state() {
  std::lock_guard lock(STATE_MUTEX);
  delete APP_STATE.exchange(nullptr);
  base::DEBUG_MODE = false;
  capture::reset_region_decision();
}

namespace {

// Steps 1 to 5 with a change that checks first: no copy when it refuses or changes nothing.
std::expected<std::optional<SettingsCopy>, std::string>
checked_copy(const input::CheckedChange& change, Generation generation) {
  AppState& state = app_state();
  SettingsCopy copy;
  {
    std::unique_lock lock(state.config_mutex);
    if (generation == Generation::raise) ++state.config_generation;
    auto changed = change(state.config);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (!*changed) return std::nullopt;
    copy = {state.config, next_save_ticket()};
  }
  // The triggers the hooks withhold come from the settings.
  platform::input_hooks().renew_swallowing();
  return copy;
}

} // namespace

SettingsCopy change_settings(const std::function<void(base::AppConfig&)>& change,
                             Generation generation) {
  return **checked_copy(
      [&change](base::AppConfig& c) {
        change(c);
        return input::CheckedSave(true);
      },
      generation);
}

namespace {

// The last steps of a change: save the copy, then announce it (a failed emit is ignored).
Status save_and_announce(platform::AppShell& shell, const SettingsCopy& copy) {
  if (auto saved = save_config(copy.config, copy.ticket); !saved) return saved;
  input::announce_config_changed(shell);
  return {};
}

} // namespace

Status change_and_save_settings(platform::AppShell& shell,
                                const std::function<void(base::AppConfig&)>& change) {
  return save_and_announce(shell, change_settings(change));
}

Status change_and_save_unannounced(const std::function<void(base::AppConfig&)>& change) {
  const SettingsCopy copy = change_settings(change);
  return save_config(copy.config, copy.ticket);
}

input::CheckedSave change_and_save_checked(const input::CheckedChange& change) {
  auto copy = checked_copy(change, Generation::raise);
  if (!copy) return std::unexpected(std::move(copy.error()));
  if (!*copy) return false;
  if (auto saved = save_config((*copy)->config, (*copy)->ticket); !saved)
    return std::unexpected(std::move(saved.error()));
  return true;
}

void change_and_post_settings(const std::function<void(base::AppConfig&)>& change,
                              Generation generation) {
  SettingsCopy copy = change_settings(change, generation);
  base::post_ui_job(base::SaveConfig{std::move(copy.config), copy.ticket});
}

Status set_debug_mode(platform::AppShell& shell, bool enabled) {
  SettingsCopy copy = change_settings([enabled](base::AppConfig& c) { c.debug_mode = enabled; });
  set_debug_flag(enabled);
  return save_and_announce(shell, copy);
}

} // namespace qnvx::app

namespace qnvx::input {

EngineContext engine_context() {
  app::AppState& state = app::app_state();
  return {state.engine,
          state.current_key,
          state.config_mutex,
          state.config,
          state.config_generation,
          app::i18n_text,
          app::i18n_format,
          app::change_and_save_settings,
          app::change_and_save_checked};
}

} // namespace qnvx::input

namespace qnvx::shell {

ShellContext shell_context() {
  app::AppState& state = app::app_state();
  return {state.config_mutex,
          state.config,
          app::change_and_save_unannounced,
          app::change_and_save_settings,
          [](const SettingsChange& change) { app::change_and_post_settings(change); },
          app::i18n_text,
          [] {
            const input::EnginePhase phase = input::phase_of(app::app_state().engine.phase);
            return phase == input::EnginePhase::running || phase == input::EnginePhase::stopping;
          },
          app::forget_overlay_positions,
          app::save_overlay_pos,
          app::on_menu_event};
}

} // namespace qnvx::shell
