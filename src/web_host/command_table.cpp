#include "web_host/command_table.h"

namespace qnvx::web_host {

Reply null_or_error(const Status& status) {
  if (!status) return std::unexpected(status.error());
  return Json();
}

Reply not_built_yet(const CommandArgs& args, platform::AppShell&) {
  return std::unexpected(std::string(args.command()) + ": not available in this build yet");
}

} // namespace qnvx::web_host
