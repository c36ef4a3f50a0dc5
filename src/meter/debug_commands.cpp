#include "meter/debug_commands.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/debug_log.h"
#include "capture/hex_text.h"
#include "capture/parser/side_messages.h"
#include "meter/buff_tracker.h"
#include "meter/combat_state.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/meter_event_sink.h"
#include "meter/side_message_handlers.h"

namespace qnvx::meter {
namespace {

std::unexpected<std::string> refused(std::string_view why) {
  return std::unexpected(std::string(why));
}

} // namespace

std::string buff_feed_reply(const BuffEvent& event, std::uint64_t now_ms) {
  return fmt::format("active={} endIn={}ms stack={}", event.active,
                     signed_difference(event.last_end_ms, now_ms), event.stack);
}

web_host::Reply dbg_buff_feed_command(const web_host::CommandArgs& args, platform::AppShell&) {
  if (!base::DEBUG_MODE) return refused("debug mode off");
  const auto server_expiry = args.optional<std::uint64_t>(5);
  // A live record's duration is a 32-bit field; a larger value is held at its top.
  const auto duration = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      args.get<std::uint64_t>(3), std::numeric_limits<std::uint32_t>::max()));
  const std::optional<BuffEvent> event =
      on_buff_update(args.get<std::uint32_t>(0), args.get<std::uint32_t>(1),
                     args.get<std::uint32_t>(2), duration, args.get<bool>(4), server_expiry);
  if (!event) return refused("engine not ready");
  return web_host::Json(buff_feed_reply(*event, now_unix_ms()));
}

web_host::Reply dbg_set_main_actor_command(const web_host::CommandArgs& args, platform::AppShell&) {
  if (!base::DEBUG_MODE) return refused("debug mode off");
  MeterStore* store = meter_engine_store();
  if (!store) return refused("engine not ready");
  (void)set_main_actor(*store, args.get<std::uint32_t>(0), "DEBUG");
  return web_host::Json();
}

web_host::Reply dbg_feed_hex(const web_host::CommandArgs& args, platform::AppShell&) {
  if (!base::DEBUG_MODE) return std::unexpected(std::string("debug mode off"));
  const std::vector<std::uint8_t> bytes = capture::hex_bytes_of_text(args.get<std::string>(0));
  if (bytes.empty()) return std::unexpected(std::string("empty hex"));
  MeterEventSink sink;
  return web_host::Json(
      fmt::format("parsed={} len={}", capture::parse_buff_add(sink, bytes), bytes.size()));
}

} // namespace qnvx::meter
