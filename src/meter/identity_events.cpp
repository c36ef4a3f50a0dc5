#include "meter/identity_events.h"

#include <mutex>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "capture/region.h"
#include "history/character_archive.h"
#include "meter/aether.h"
#include "meter/combat_state.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/summons.h"

namespace qnvx::meter {
namespace {

using base::debug_form;
using base::debug_log;
using base::DEBUG_MODE;

struct Identity {
  std::optional<std::uint32_t> id;
  std::optional<std::string> name;
};

Identity main_identity(MeterStore& store) {
  return store.with_state([](const CombatState& s) {
    return Identity{s.main_actor_id, s.main_actor_name};
  });
}

} // namespace

void on_main_actor_packet(std::uint32_t id, const std::string& name) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  std::lock_guard identity_lock(identity_switch_mutex(*store));
  debug_log("[MAIN] 认主 id={} name={}（上一任={}）", id, name,
            debug_form(main_identity(*store).id));
  const Identity previous = main_identity(*store);
  if (previous.id == id && previous.name == name) {
    (void)set_main_actor(*store, id, name);
    sync_character_archive(name);
    if (DEBUG_MODE)
      debug_log("[METER] main actor DUPLICATE (id={} name={}) -> skip reset (2026-10-11 方案甲)",
                id, name);
    return;
  }
  if (store->with_state([](const CombatState& s) { return s.no_auto_reset; })) {
    (void)set_main_actor(*store, id, name);
    sync_character_archive(name);
    if (DEBUG_MODE)
      debug_log("[METER] main actor: id={} name={} (prev={}) -> auto-reset DISABLED by user "
                "setting -> identity only, NO reset (2026-10-11)",
                id, name, debug_form(previous.id));
    return;
  }
  const bool changed = set_main_actor(*store, id, name);
  sync_character_archive(name);
  if (DEBUG_MODE)
    debug_log("[METER] main actor identified (changed={}) -> reset (every new identity resets, "
              "the same one again does not) id={} name={}",
              changed, id, name);
  // The previous nickname only goes with a previous id: it names whose fight is saved.
  base::post_ui_job(base::MainActorChanged{id, name, previous.id.has_value(),
                                           previous.id.value_or(0),
                                           previous.id ? previous.name : std::nullopt});
}

void sync_character_archive(const std::string& name) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  history::CharacterArchive& archive = history::character_archive();
  history::bind_character_identity(archive, {name, std::nullopt, std::nullopt});
  history::merge_aether_observations(archive, list_aether_records(*store));
}

void on_main_actor_profile(std::uint32_t id, bool job_present, std::uint8_t job,
                           std::uint32_t server_id) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  set_main_actor_profile(*store, id, job_present, job, server_id);
  if (server_id != 0) store->server_id.store(server_id);
  if (server_id == capture::kKoreanServerId) capture::decide_region_from_server_id(server_id);
  if (const Identity main = main_identity(*store); main.id == id && main.name)
    history::bind_character_identity(history::character_archive(),
                                     {*main.name, main_actor_class_key(*store), server_id});
  base::post_ui_job(base::EmitJson{"dps-main-actor-detected", {{"actorId", id}}});
}

void reidentify_main_actor_by_name(std::uint32_t id, const std::string& name) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  set_actor_name(*store, id, name);
  const Identity main = main_identity(*store);
  if (!main.id || *main.id == id || !main.name) return;
  if (name.empty() || name != *main.name) return;
  (void)set_main_actor(*store, id, name);
  if (DEBUG_MODE)
    debug_log("[METER] name-chain re-identification: main {}({}) -> {} (silent, no reset)",
              *main.id, name, id);
}

std::optional<std::uint32_t> current_main_actor_id() {
  MeterStore* store = meter_engine_store();
  if (!store) return std::nullopt;
  return main_identity(*store).id;
}

void on_party_roster(const std::vector<RosterMember>& members, bool complete, std::uint32_t dungeon,
                     const std::string& party) {
  if (MeterStore* store = meter_engine_store())
    merge_party_roster(*store, members, complete, static_cast<std::int32_t>(dungeon), party);
}

void on_mob_registered(std::uint32_t entity, std::uint32_t mob_code) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  unclassify_npc(*store, entity, mob_code);
  if (store->reference.npc_names.contains(mob_code)) return;
  const std::uint64_t bit = std::uint64_t{1} << (mob_code % 64);
  if (store->unnamed_mob_mask.fetch_or(bit) & bit) return;
  if (DEBUG_MODE)
    debug_log("[METER-MOB] unnamed mob_code={} target={} (not in npc_names — report this code to "
              "fix name table)",
              mob_code, entity);
}

void log_aether_view(MeterStore& store, const std::string& owner, std::uint32_t base,
                     std::uint32_t bonus) {
  // LAST_AETHER_VIEW: the view last written, so that a page polling it logs each change once.
  std::lock_guard lock(store.aether_view_mutex);
  auto& last = store.last_aether_view;
  auto view = std::tuple(owner, base, bonus);
  if (last == view) return;
  last = std::move(view);
  if (DEBUG_MODE)
    debug_log("[METER-AETHER] view -> owner={} total={} (base={} bonus={})", owner,
              std::uint64_t{base} + bonus, base, bonus);
}

} // namespace qnvx::meter
