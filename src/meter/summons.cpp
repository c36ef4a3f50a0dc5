#include "meter/summons.h"

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

// Why a summon record cannot stand, in the order the checks run; none when it stands.
const char* summon_rejection(const CombatState& s, std::uint32_t owner, std::uint32_t summon) {
  if (s.target_mob_code.contains(owner)) return "owner is mob";
  if (s.summon_owner.contains(owner)) return "owner is summon";
  if (s.named_players.contains(summon)) return "known player";
  return nullptr;
}

} // namespace

void register_summon(MeterStore& store, std::uint32_t owner, std::uint32_t summon) {
  store.with_state([&](CombatState& s) {
    if (const char* reason = summon_rejection(s, owner, summon)) {
      if (base::DEBUG_MODE)
        base::debug_log("[METER-SUMMON] REJECT summon_id={} owner={} ({})", summon, owner, reason);
      return;
    }
    if (base::DEBUG_MODE)
      base::debug_log("[METER-SUMMON] register summon_id={} -> owner={} (main_id={})", summon,
                      owner, base::debug_form(s.main_actor_id));
    s.summon_owner.insert(summon, owner);
    s.known_summons.insert(summon);
    s.known_players.erase(summon);
  });
}

void unclassify_npc(MeterStore& store, std::uint32_t entity, std::uint32_t mob_code) {
  store.with_state([&](CombatState& s) {
    s.target_mob_code.insert(entity, mob_code);
    if (!s.known_npcs.contains(entity)) s.known_npcs.insert(entity);
    if (s.known_players.erase(entity) && base::DEBUG_MODE)
      base::debug_log("[METER-ROSTER] NPC unclassification: entity={} (mob_code={}) removed from "
                      "known players",
                      entity, mob_code);
  });
}

bool is_player_entity(MeterStore& store, std::uint32_t entity) {
  return store.with_state([entity](const CombatState& s) {
    return s.main_actor_id == entity ||
           (s.named_players.contains(entity) && !s.target_mob_code.contains(entity));
  });
}

bool is_other_player(MeterStore& store, std::uint32_t entity) {
  return store.with_state([entity](const CombatState& s) {
    return s.main_actor_id != entity && s.named_players.contains(entity) &&
           !s.target_mob_code.contains(entity);
  });
}

std::unordered_map<std::uint32_t, std::uint32_t> list_summon_owners(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.summon_owner); });
}

void add_healing_amount(MeterStore& store, std::uint32_t actor, std::uint64_t amount) {
  store.with_state([&](CombatState& s) { s.healing_by_actor.entry(actor) += amount; });
}

} // namespace qnvx::meter
