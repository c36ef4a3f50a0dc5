#include "meter/side_message_handlers.h"

#include <fmt/format.h>

#include "base/seam_record.h"
#include "meter/combat_state.h"
#include "meter/meter_engine.h"
#include "meter/pvp_deaths.h"

namespace qnvx::meter {
namespace {

base::SeamRecord<std::string>& calls() {
  static base::SeamRecord<std::string> record(1024);
  return record;
}

template <class... Args> void note_call(fmt::format_string<Args...> form, Args&&... args) {
  calls().add([&] { return fmt::format(form, std::forward<Args>(args)...); });
}

} // namespace

void on_entity_death(std::uint32_t entity) {
  note_call("on_entity_death {}", entity);
}

void on_entity_alive(std::uint32_t entity) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  if (store->with_state([&](const CombatState& s) { return s.main_actor_id == entity; }))
    MAIN_DEAD_LATCH = false;
  clear_dead_mark(*store, entity);
}

void on_rage_update(std::uint32_t actor, std::int32_t rage, bool max_rage_present,
                    std::int32_t max_rage) {
  note_call("on_rage_update {} {} {} {}", actor, rage, max_rage_present, max_rage);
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

std::vector<std::string> take_side_handler_calls() {
  return calls().take();
}

} // namespace qnvx::meter
