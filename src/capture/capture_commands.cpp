#include "capture/capture_commands.h"

#include <fmt/format.h>

#include "base/debug_log.h"
#include "capture/capture_health.h"
#include "capture/hex_text.h"
#include "capture/parser/side_messages.h"
#include "input/input_workers.h"

namespace qnvx::capture {

web_host::Reply repair_windivert_driver(const web_host::CommandArgs&, platform::AppShell& shell) {
  auto repaired = repair_capture_driver();
  if (!repaired) return std::unexpected(repaired.error());
  invalidate_capture_health();
  (void)shell.emit("config-changed", input::engine_snapshot().dump());
  return web_host::Json("ok");
}

web_host::Reply dbg_feed_hex(const web_host::CommandArgs& args, platform::AppShell&) {
  if (!base::DEBUG_MODE) return std::unexpected(std::string("debug mode off"));
  const std::vector<std::uint8_t> bytes = hex_bytes_of_text(args.get<std::string>(0));
  if (bytes.empty()) return std::unexpected(std::string("empty hex"));
  return web_host::Json(fmt::format("parsed={} len={}", parse_buff_add(bytes), bytes.size()));
}

} // namespace qnvx::capture
