#include "capture/capture_commands.h"

#include "capture/capture_health.h"
#include "input/input_workers.h"

namespace qnvx::capture {

app::Reply repair_windivert_driver(const app::CommandArgs&, platform::AppShell& shell) {
  auto repaired = repair_capture_driver();
  if (!repaired) return std::unexpected(repaired.error());
  invalidate_capture_health();
  (void)shell.emit("config-changed", input::engine_snapshot().dump());
  return web_host::Json("ok");
}

} // namespace qnvx::capture
