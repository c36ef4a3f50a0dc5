#include "meter/pvp_deaths.h"

#include "base/blank_text.h"
#include "meter/combat_state.h"
#include "meter/party.h"
#include "meter/pvp_fights.h"

namespace qnvx::meter {
namespace {

bool death_counts(const CombatState& s, std::uint32_t id) {
  const bool main = s.main_actor_id == id;
  if (!main && !s.named_players.contains(id)) return false;
  return !s.target_mob_code.contains(id) && !is_party_member(s, id) && !s.dead_set.contains(id);
}

std::optional<std::string> killer_name(const CombatState& s, std::uint32_t killer) {
  if (s.main_actor_id == killer) {
    if (s.main_actor_name && !base::is_blank(*s.main_actor_name)) return s.main_actor_name;
    return std::nullopt;
  }
  const std::string* name = s.named_players.find(killer);
  return name ? std::optional(*name) : std::nullopt;
}

} // namespace

PvpDeath record_pvp_death(MeterStore& store, std::uint32_t id) {
  const std::uint64_t now = now_unix_ms();
  return store.with_state([&](CombatState& s) -> PvpDeath {
    if (!death_counts(s, id)) return {};
    s.dead_set.insert(id);
    std::unordered_map<std::uint32_t, std::uint64_t> attackers;
    if (auto* found = s.pvp_damage.find(id)) attackers = std::move(*found);
    s.pvp_damage.erase(id);
    std::optional<std::uint32_t> last;
    if (const std::uint32_t* found = s.last_attacker.find(id)) last = *found;
    s.last_attacker.erase(id);
    s.pvp_last_contact_ms.erase(id);
    s.pvp_last_hit_by_main_ms.erase(id);
    for (auto& [victim, others] : s.pvp_damage)
      others.erase(id);

    s.pvp_scores.entry(id).deaths += 1;
    const std::optional<std::uint32_t> killer = last && *last != id ? last : std::nullopt;
    PvpDeath death{true, std::nullopt};
    if (killer) death.killer = killer_name(s, *killer);
    if (death.killer) s.pvp_scores.entry(*killer).kills += 1;
    for (const auto& [attacker, damage] : attackers) {
      if (attacker == id) continue;
      PvpScoreLine& line = s.pvp_scores.entry(attacker);
      line.damage += damage;
      if (attacker != killer) line.assists += 1;
    }
    if (s.main_actor_id != id) archive_pvp_fight(s, id, killer && s.main_actor_id == *killer, now);
    return death;
  });
}

void clear_dead_mark(MeterStore& store, std::uint32_t entity) {
  store.with_state([&](CombatState& s) { s.dead_set.erase(entity); });
}

void add_damage_taken(MeterStore& store, std::uint32_t player, std::uint64_t amount) {
  store.with_state([&](CombatState& s) { s.damage_taken_by_player.entry(player) += amount; });
}

} // namespace qnvx::meter
