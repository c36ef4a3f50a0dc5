#include "meter/side_message_handlers.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/seam_record.h"
#include "meter/combat_state.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/summons.h"

namespace qnvx::meter {
namespace {

app::SeamRecord<std::string>& calls() {
  static app::SeamRecord<std::string> record(1024);
  return record;
}

template <class... Args> void note_call(fmt::format_string<Args...> form, Args&&... args) {
  calls().add([&] { return fmt::format(form, std::forward<Args>(args)...); });
}

} // namespace

std::optional<std::uint32_t> current_main_actor_id() {
  MeterStore* s = meter_engine_store();
  if (!s) return std::nullopt;
  return s->with_state([](const CombatState& state) { return state.main_actor_id; });
}

void on_entity_death(std::uint32_t entity) {
  note_call("on_entity_death {}", entity);
}

void on_entity_alive(std::uint32_t entity) {
  note_call("on_entity_alive {}", entity);
}

void on_rage_update(std::uint32_t actor, std::int32_t rage, bool max_rage_present,
                    std::int32_t max_rage) {
  note_call("on_rage_update {} {} {} {}", actor, rage, max_rage_present, max_rage);
}

void on_mob_registered(std::uint32_t entity, std::uint32_t mob_code) {
  note_call("on_mob_registered {} {}", entity, mob_code);
  if (MeterStore* s = meter_engine_store()) unclassify_npc(*s, entity, mob_code);
}

std::optional<BuffEvent> on_buff_update(std::uint32_t target, std::uint32_t actor,
                                        std::uint32_t skill_code, std::uint32_t duration_ms,
                                        bool fresh, bool server_expiry_present,
                                        std::uint64_t server_expiry_ms) {
  note_call("on_buff_update {} {} {} {} {} {} {}", target, actor, skill_code, duration_ms, fresh,
            server_expiry_present, server_expiry_ms);
  return std::nullopt;
}

std::optional<BuffEvent> on_permanent_buff(std::uint32_t target, std::uint32_t actor,
                                           std::uint32_t skill_code) {
  note_call("on_permanent_buff {} {} {}", target, actor, skill_code);
  return std::nullopt;
}

void on_buffs_removed(std::uint32_t entity) {
  note_call("on_buffs_removed {}", entity);
}

void on_party_roster(const std::vector<RosterMember>& members, bool complete, std::uint32_t dungeon,
                     const std::string& party) {
  std::vector<std::string_view> names;
  for (const RosterMember& m : members)
    names.emplace_back(m.name);
  note_call("on_party_roster {} {} {} {}", names, complete, dungeon, party);
  if (MeterStore* s = meter_engine_store())
    merge_party_roster(*s, members, complete, static_cast<std::int32_t>(dungeon), party);
}

void reidentify_main_actor_by_name(std::uint32_t entity, const std::string& name) {
  note_call("reidentify_main_actor_by_name {} {}", entity, name);
  if (MeterStore* s = meter_engine_store()) set_actor_name(*s, entity, name);
}

std::vector<std::string> take_side_handler_calls() {
  return calls().take();
}

} // namespace qnvx::meter
