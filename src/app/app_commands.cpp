#include "app/app_commands.h"

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/startup.h"
#include "app/tray.h"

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

} // namespace qnvx::app
