// shell_context.h - the parts of the application state, its settings files and its menu
// handler that the window shell's commands work on.
//
// They belong to the composition root, which this subsystem does not include. The root
// defines shell_context() beside APP_STATE, as it does the key engine's context, so the
// commands reach the one state of the process, made on first use as APP_STATE always is.
#pragma once

#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/settings_record.h"
#include "platform/app_shell.h"

namespace qnvx::shell {

using SettingsChange = std::function<void(base::AppConfig&)>;

struct ShellContext {
  std::shared_mutex& config_mutex;
  const base::AppConfig& config; // read under config_mutex, shared
  // A change of the settings: the write lock, the generation raised, the change, a copy, the
  // lock released; then the copy written to config.json (its error text when that fails; the
  // change stays in memory either way).
  Status (*save_settings)(const SettingsChange& change);
  // The same, announced on success with "config-changed" and the key engine's snapshot.
  Status (*save_and_announce_settings)(platform::AppShell& shell, const SettingsChange& change);
  // The same change with the copy written later by the event channel's worker, which drops
  // a failure.
  void (*post_settings)(const SettingsChange& change);
  // The back end's text of a message key in the current interface language.
  std::string (*message_text)(std::string_view key);
  // Whether the key engine runs or is stopping: what its toggle would stop.
  bool (*engine_running)();
  // overlay-pos.json emptied of every position, and one position stored in it.
  Status (*forget_overlay_positions)();
  Status (*save_overlay_pos)(std::string_view label, double x, double y);
  // The program's handler of its native menus, which the ball's menu hands the chosen item.
  void (*on_menu_event)(platform::AppShell& shell, std::string_view item_id);
};

ShellContext shell_context();

} // namespace qnvx::shell
