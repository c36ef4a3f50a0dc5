#include "app/app_commands.h"

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/startup.h"
#include "app/tray.h"
#include "base/debug_log.h"
#include "capture/capture_driver.h"
#include "capture/capture_health.h"
#include "input/engine_snapshot.h"

namespace qnvx::app {

web_host::Reply quit_app_command(const web_host::CommandArgs&, platform::AppShell& shell) {
  quit_sequence(shell);
  return web_host::Json();
}

web_host::Reply set_debug_mode_command(const web_host::CommandArgs& args,
                                       platform::AppShell& shell) {
  if (auto ok = set_debug_mode(shell, args.get<bool>(0)); !ok) return std::unexpected(ok.error());
  return web_host::Json();
}

web_host::Reply set_lang_command(const web_host::CommandArgs& args, platform::AppShell& shell) {
  set_ui_language(args.get<std::string>(0));
  rebuild_tray_menu(shell);
  return web_host::Json();
}

web_host::Reply ui_dbg_log_command(const web_host::CommandArgs& args, platform::AppShell&) {
  if (base::DEBUG_MODE)
    base::debug_log("[UI-WEB] {}", base::page_text_for_log(args.get<std::string>(0)));
  return web_host::Json();
}

web_host::Reply set_direction_monitor_command(const web_host::CommandArgs& args,
                                              platform::AppShell& shell) {
  const bool enabled = args.get<bool>(0);
  auto saved = change_and_save_settings(
      shell, [enabled](base::AppConfig& c) { c.direction_monitor = enabled; });
  if (!saved) return std::unexpected(saved.error());
  return web_host::Json();
}

web_host::Reply repair_windivert_driver(const web_host::CommandArgs&, platform::AppShell& shell) {
  auto repaired = capture::repair_capture_driver();
  if (!repaired) return std::unexpected(repaired.error());
  capture::invalidate_capture_health();
  input::announce_config_changed(shell);
  return web_host::Json("ok");
}

namespace {

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec set_lang_args[] = {{"lang", K::text}};
constexpr web_host::ArgSpec ui_dbg_log_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec set_debug_mode_args[] = {{"enabled", K::flag}};
constexpr web_host::ArgSpec set_direction_monitor_args[] = {{"enabled", K::flag}};

constexpr web_host::CommandSpec kCommands[] = {
    {"quit_app", Runs::sync, false, {}, quit_app_command},
    {"set_lang", Runs::sync, false, set_lang_args, set_lang_command},
    {"ui_dbg_log", Runs::sync, false, ui_dbg_log_args, ui_dbg_log_command},
    {"set_debug_mode", Runs::sync, false, set_debug_mode_args, set_debug_mode_command},
    {"set_direction_monitor", Runs::sync, false, set_direction_monitor_args,
     set_direction_monitor_command},
    // Runs on the pool: a repair can wait a minute on its downloads, and no window may freeze.
    {"repair_windivert_driver", Runs::async, false, {}, repair_windivert_driver},
};

} // namespace

std::span<const web_host::CommandSpec> app_commands() {
  return kCommands;
}

} // namespace qnvx::app
