#include "app/app_commands.h"

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/startup.h"
#include "app/tray.h"
#include "capture/capture_driver.h"
#include "capture/capture_health.h"
#include "input/input_workers.h"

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

web_host::Reply not_built_yet(const web_host::CommandArgs& args, platform::AppShell&) {
  return std::unexpected(std::string(args.command()) + ": not available in this build yet");
}

web_host::Reply repair_windivert_driver(const web_host::CommandArgs&, platform::AppShell& shell) {
  auto repaired = capture::repair_capture_driver();
  if (!repaired) return std::unexpected(repaired.error());
  capture::invalidate_capture_health();
  (void)shell.emit("config-changed", input::engine_snapshot().dump());
  return web_host::Json("ok");
}

} // namespace qnvx::app
