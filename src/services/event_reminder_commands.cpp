#include "services/event_reminder_commands.h"

#include "base/debug_log.h"

namespace qnvx::services {

web_host::Reply evt_diag_command(const web_host::CommandArgs& args, platform::AppShell&) {
  base::debug_log("[EVT-DIAG] {}", base::page_text_for_log(args.get<std::string>(0)));
  return web_host::Json();
}

} // namespace qnvx::services
