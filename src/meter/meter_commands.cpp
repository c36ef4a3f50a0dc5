#include "meter/meter_commands.h"

#include <atomic>
#include <limits>
#include <map>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "capture/capture_health.h"
#include "capture/framing.h"
#include "capture/ping.h"
#include "capture/receive_loop.h"
#include "meter/aether.h"
#include "meter/combat_state.h"
#include "meter/fight_reset.h"
#include "meter/identity_events.h"
#include "meter/meter_engine.h"
#include "meter/meter_icons.h"
#include "meter/meter_lifecycle.h"
#include "meter/meter_tick.h"
#include "meter/snapshot_calculator.h"

namespace qnvx::meter {
namespace {

using web_host::Json;

bool degraded(const Json& health) {
  const auto status = health.find("status");
  return status == health.end() || !status->is_string() || status->get<std::string>() != "ok";
}

// The health's "errorCode" when it is a whole number that a signed 64-bit value holds.
Json error_code(const Json& health) {
  const auto code = health.find("errorCode");
  if (code == health.end()) return nullptr;
  if (code->is_number_integer() && !code->is_number_unsigned()) return *code;
  if (code->is_number_unsigned() &&
      code->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return *code;
  return nullptr;
}

Json optional_id(std::optional<std::uint32_t> id) {
  return id ? Json(*id) : Json(nullptr);
}

} // namespace

web_host::Reply engine_not_ready(const web_host::CommandArgs&, platform::AppShell&) {
  return std::unexpected(std::string("meter engine not ready"));
}

web_host::Reply meter_set_filters_command(const web_host::CommandArgs& args, platform::AppShell&) {
  apply_meter_filters(args.get<bool>(0), args.get<bool>(1), args.get<bool>(2),
                      args.optional<bool>(3), args.optional<std::uint64_t>(4),
                      args.optional<bool>(5), args.optional<bool>(6), args.optional<bool>(7));
  return Json();
}

web_host::Reply meter_start_command(const web_host::CommandArgs& args, platform::AppShell& shell) {
  MeterEngine* engine = meter_engine();
  if (!engine) return engine_not_ready(args, shell);
  if (auto started = start_meter(*engine); !started) return std::unexpected(started.error());
  return Json();
}

web_host::Reply meter_stop_command(const web_host::CommandArgs&, platform::AppShell&) {
  if (MeterEngine* engine = meter_engine()) stop_meter(*engine);
  return Json();
}

web_host::Reply meter_reset_command(const web_host::CommandArgs& args, platform::AppShell& shell) {
  MeterEngine* engine = meter_engine();
  if (!engine) return engine_not_ready(args, shell);
  reset_meter(*engine, args.optional<bool>(0).value_or(true));
  return Json();
}

web_host::Reply meter_status_command(const web_host::CommandArgs&, platform::AppShell&) {
  const MeterEngine* engine = meter_engine();
  const bool running = engine && meter_running(*engine);
  Json health = capture_diag_status();
  const bool is_degraded = degraded(health);
  return Json{{"running", running},
              {"captureHealth", std::move(health)},
              {"degraded", is_degraded},
              {"engine",
               {{"tickMs", kTickInterval.count()},
                {"receiveBufferBytes", capture::kReceiveBufferBytes},
                {"stallMs", capture::kShortStallTimeout.count()}}}};
}

web_host::Reply meter_diag_check_command(const web_host::CommandArgs&, platform::AppShell&) {
  const Json health = capture_diag_status();
  const bool now_degraded = degraded(health);
  if (!diag_degraded_changed(now_degraded)) return Json();
  // An event's members go out sorted by name.
  base::post_ui_job(
      base::EmitJson{"meter-diag",
                     {{"code", error_code(health)},
                      {"degraded", now_degraded},
                      {"message", now_degraded ? Json("capture-unstable") : Json(nullptr)}}});
  return Json();
}

web_host::Reply meter_snapshot_command(const web_host::CommandArgs&, platform::AppShell&) {
  MeterEngine* engine = meter_engine();
  if (!engine) return Json();
  const std::optional<MeterSnapshot> snapshot = compute_meter_snapshot(meter_store(*engine));
  if (!snapshot) return Json();
  return web_host::JsonText{snapshot_reply_text(*snapshot)};
}

web_host::Reply meter_current_focus_actor_command(const web_host::CommandArgs&,
                                                  platform::AppShell&) {
  return optional_id(current_focus_actor());
}

web_host::Reply meter_focus_actor_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell) {
  const std::optional<std::uint32_t> actor = args.optional<std::uint32_t>(0);
  if (!set_focus_actor(actor)) return Json();
  // Straight to the windows: the skill window follows the click without the job queue's delay.
  (void)shell.emit("meter-focus-actor", Json{{"actorId", optional_id(actor)}}.dump());
  if (base::DEBUG_MODE) base::debug_log("[METER] focus actor -> {}", base::debug_form(actor));
  return Json();
}

web_host::Reply meter_ping_command(const web_host::CommandArgs&, platform::AppShell&) {
  const std::optional<double> ping = capture::running_ping();
  return Json{{"pingMs", ping ? Json(*ping) : Json(nullptr)}};
}

web_host::Reply meter_dbg_log_command(const web_host::CommandArgs& args, platform::AppShell&) {
  if (base::DEBUG_MODE)
    base::debug_log("[METER-WEB] {}", base::page_text_for_log(args.get<std::string>(0)));
  return Json();
}

web_host::Reply meter_aether_command(const web_host::CommandArgs&, platform::AppShell&) {
  MeterStore* store = meter_engine_store();
  const std::optional<AetherObservation> view = store ? aether_view(*store) : std::nullopt;
  if (!view) return Json{{"ready", false}};
  log_aether_view(*store, view->name, view->base, view->bonus);
  return Json{{"ready", true},
              {"owner", view->name},
              {"base", view->base},
              {"bonus", view->bonus},
              {"total", std::uint64_t{view->base} + view->bonus},
              {"updatedMs", view->updated_ms}};
}

web_host::Reply server_clock_offset_ms_command(const web_host::CommandArgs&, platform::AppShell&) {
  // The fallback of 0 is said once per run: the reminder strip asks every minute.
  static std::atomic<bool> zero_said{false};
  MeterStore* store = meter_engine_store();
  const std::optional<std::int64_t> learned = store ? server_clock_offset(*store) : std::nullopt;
  if (learned) return *learned;
  if (!zero_said.exchange(true))
    base::debug_log("[CLOCK] offset=0 reason={}",
                    store ? "no server time sample yet" : "meter engine not ready");
  return 0;
}

web_host::Reply meter_ui_icons_command(const web_host::CommandArgs&, platform::AppShell&) {
  return meter_ui_icons();
}

web_host::Reply meter_skill_names_command(const web_host::CommandArgs&, platform::AppShell&) {
  Json names = Json::object();
  const MeterStore* store = meter_engine_store();
  if (!store) return names;
  // In code order, so that every reply of one run reads the same.
  const std::map<std::uint32_t, std::string> sorted(store->reference.skill_names.begin(),
                                                    store->reference.skill_names.end());
  for (const auto& [code, name] : sorted)
    names[std::to_string(code)] = name;
  return names;
}

Json capture_diag_status() {
  std::optional<std::uint64_t> records;
  if (const MeterEngine* engine = meter_engine(); engine && meter_running(*engine))
    records = damage_records_seen(*engine);
  return capture::suppress_degraded(diag_suppression(), capture::read_capture_health(), records);
}

} // namespace qnvx::meter
