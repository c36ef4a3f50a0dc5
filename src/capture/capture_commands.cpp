#include "capture/capture_commands.h"

#include "app/tasks.h"
#include "capture/capture_health.h"
#include "input/input_workers.h"

namespace qnvx::capture {
namespace {

void repair_windivert_driver(web_host::PageCall& call, platform::AppShell& shell) {
  app::spawn_task([reply = call.reply, &shell] {
    auto repaired = repair_capture_driver();
    if (!repaired) {
      reply(std::unexpected(repaired.error()));
      return;
    }
    invalidate_capture_health();
    (void)shell.emit("config-changed", input::engine_snapshot().dump());
    reply(web_host::Json("ok"));
  });
}

} // namespace

Status add_capture_commands(web_host::CommandRegistry& registry) {
  return registry.add("repair_windivert_driver", repair_windivert_driver);
}

} // namespace qnvx::capture
