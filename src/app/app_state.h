// app_state.h - the process-wide application state and the way settings change.
//
// APP_STATE (app_state()) is made once, on first use, from config.json. Every change of the
// settings follows one sequence: write lock, config_generation + 1, change, copy, unlock,
// save the copy, then "config-changed" with the key engine's snapshot. The file write and
// the event happen after the lock is released, so readers never wait for the disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "base/settings_record.h"
#include "input/engine_context.h"
#include "input/engine_state.h"
#include "platform/app_shell.h"

namespace qnvx::app {

struct AppState {
  input::KeySlot current_key; // the key the engine is repeating now
  std::shared_mutex config_mutex;
  base::AppConfig config; // read under the shared lock, changed under the exclusive one
  std::atomic<std::uint64_t> config_generation{0};
  input::EngineState engine;
};

// APP_STATE: made once, on first use, by whichever thread comes first; the others wait.
AppState& app_state();
// Drops APP_STATE with what making it decided (the debug mode, the game region), so that the
// next use makes it afresh from config.json, as at the start of the process. For an owner of
// the whole process's state, such as a test; no thread may be using the state.
void reset_app_state();

// A copy of the settings taken right after a change, with its save ticket.
struct SettingsCopy {
  base::AppConfig config;
  std::uint64_t ticket = 0;
};

enum class Generation { raise, keep };

// Steps 1 to 5 of a change: the write lock, the generation raised (unless kept), the change,
// the copy and its ticket, the lock released.
SettingsCopy change_settings(const std::function<void(base::AppConfig&)>& change,
                             Generation generation = Generation::raise);

// The whole sequence: change_settings, save_config, and on success "config-changed" with the
// engine snapshot. Gives the save's error text; the change stays in memory either way.
Status change_and_save_settings(platform::AppShell& shell,
                                const std::function<void(base::AppConfig&)>& change);
// The sequence without "config-changed", for the changes the pages are not told of.
Status change_and_save_unannounced(const std::function<void(base::AppConfig&)>& change);
// The same with a change that may refuse or find nothing to do: then nothing is copied or
// saved (the generation is raised all the same). Whether it saved, or the refusal or the
// save's error text.
input::CheckedSave change_and_save_checked(const input::CheckedChange& change);
// change_settings, with the copy written by the event channel's worker (SaveConfig), which
// drops a failure: for changes made where no file may be written.
void change_and_post_settings(const std::function<void(base::AppConfig&)>& change,
                              Generation generation = Generation::raise);

// The command set_debug_mode {enabled}.
Status set_debug_mode(platform::AppShell& shell, bool enabled);

} // namespace qnvx::app
