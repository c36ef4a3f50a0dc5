#include "services/event_reminder_commands.h"

#include <atomic>

#include "base/debug_log.h"
#include "meter/fight_reset.h"
#include "meter/meter_engine.h"

namespace qnvx::services {

using web_host::Json;

namespace {

// The fallback of 0 is said once per run: the strip asks every minute.
std::atomic<bool> zero_offset_said{false};

} // namespace

web_host::Reply evt_diag_command(const web_host::CommandArgs& args, platform::AppShell&) {
  base::debug_log("[EVT-DIAG] {}", base::page_text_for_log(args.get<std::string>(0)));
  return Json();
}

web_host::Reply server_clock_offset_ms_command(const web_host::CommandArgs&, platform::AppShell&) {
  meter::MeterStore* store = meter::meter_engine_store();
  const std::optional<std::int64_t> learned =
      store ? meter::server_clock_offset(*store) : std::nullopt;
  if (learned) return *learned;
  if (!zero_offset_said.exchange(true))
    base::debug_log("[CLOCK] offset=0 reason={}",
                    store ? "no server time sample yet" : "meter engine not ready");
  return 0;
}

} // namespace qnvx::services
