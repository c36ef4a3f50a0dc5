#include "meter/buff_commands.h"

#include <map>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/meter_icons.h"
#include "meter/permanent_buffs.h"
#include "meter/reference_data.h"

namespace qnvx::meter {
namespace {

using web_host::Json;

constexpr const char* kClassesOrder[] = {"gladiator", "templar",  "assassin",
                                         "ranger",    "sorcerer", "elementalist",
                                         "cleric",    "chanter",  "fighter"};

Json actor_class() {
  MeterStore* store = meter_engine_store();
  const std::optional<std::string> job = store ? main_actor_class_key(*store) : std::nullopt;
  return job ? Json(*job) : Json(nullptr);
}

} // namespace

web_host::Reply meter_buff_candidates_command(const web_host::CommandArgs&, platform::AppShell&) {
  Json classes = Json::object();
  for (const auto& [job, codes] : load_buff_templates())
    classes[job] = {{"candidates", codes}};
  Json names = Json::object();
  const auto skill_names = load_skill_names();
  for (const auto& [code, name] : std::map(skill_names.begin(), skill_names.end()))
    names[std::to_string(code)] = name;
  return Json{{"classes", std::move(classes)},
              {"icons", meter_buff_icons()},
              {"names", std::move(names)},
              {"classesOrder", kClassesOrder},
              {"actorClass", actor_class()}};
}

web_host::Reply meter_buff_icons_command(const web_host::CommandArgs&, platform::AppShell&) {
  return meter_buff_icons();
}

web_host::Reply meter_buff_snapshot_command(const web_host::CommandArgs&, platform::AppShell&) {
  MeterStore* store = meter_engine_store();
  if (!store) return Json::array({nullptr, 0, Json::array()});
  const BuffRows rows = buff_snapshot_rows(*store);
  if (base::DEBUG_MODE)
    base::debug_log("[METER-BUFF] snapshot cmd: main={} cur_target={} entries={}",
                    base::debug_form(rows.main_actor), rows.target, rows.rows.size());
  return Json::array({rows.main_actor ? Json(*rows.main_actor) : Json(nullptr), rows.target,
                      base::json_form::to_ordered_value(rows.rows)});
}

web_host::Reply meter_buff_context_command(const web_host::CommandArgs&, platform::AppShell&) {
  return Json{{"actorClass", actor_class()}};
}

} // namespace qnvx::meter
