#include "meter/pvp_commands.h"

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "meter/combat_state.h"
#include "meter/meter_commands.h"
#include "meter/meter_engine.h"
#include "meter/pvp_list.h"

namespace qnvx::meter {

using web_host::Json;

web_host::Reply meter_pvp_stats_command(const web_host::CommandArgs&, platform::AppShell&) {
  Json lines = Json::array();
  MeterStore* store = meter_engine_store();
  if (!store) return lines;
  for (const auto& [name, line] : pvp_scoreboard(*store))
    lines.push_back(Json::array({name, base::json_form::to_ordered_value(line)}));
  return lines;
}

web_host::Reply meter_set_pvp_mode_command(const web_host::CommandArgs& args,
                                           platform::AppShell& shell) {
  MeterStore* store = meter_engine_store();
  if (!store) return engine_not_ready(args, shell);
  // The page's PvP mode switches only what the page shows; the store always makes PvP data.
  store->with_state([](CombatState& s) { s.pvp_data_enabled = true; });
  const bool enabled = store->with_state([](const CombatState& s) { return s.pvp_data_enabled; });
  base::debug_log("[PVP] meter_set_pvp_mode on={} -> {}", base::debug_form(args.optional<bool>(0)),
                  enabled);
  return enabled;
}

web_host::Reply pv_diag_command(const web_host::CommandArgs& args, platform::AppShell&) {
  base::debug_log("[PVP-FE] {}", base::page_text_for_log(args.get<std::string>(0)));
  return Json();
}

web_host::Reply meter_target_status_command(const web_host::CommandArgs&, platform::AppShell&) {
  MeterStore* store = meter_engine_store();
  if (!store) return Json::object();
  const std::optional<PvpPlayerEntry> target = pvp_target_status(*store);
  if (!target) return Json{{"found", false}};
  return Json{{"found", true},
              {"actorId", target->actor_id},
              {"name", target->name},
              {"job", target->job ? Json(*target->job) : Json(nullptr)},
              {"buffs", base::json_form::to_ordered_value(target->buffs)}};
}

} // namespace qnvx::meter
