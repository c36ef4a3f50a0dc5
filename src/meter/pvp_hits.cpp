#include "meter/pvp_hits.h"

#include "base/debug_log.h"
#include "meter/combat_state.h"
#include "meter/party.h"

namespace qnvx::meter {
void record_pvp_hit(CombatState& s, std::uint32_t attacker, std::uint32_t victim,
                    std::uint64_t damage) {
  if (attacker == victim) return;
  if (is_party_member(s, attacker) || is_party_member(s, victim)) {
    const std::uint64_t n = ++s.teammate_hit_count;
    if (n <= 3 || n % 200 == 0)
      base::debug_log("[PVP] 队友拦截 a={} t={} dmg={}（累计 {} 次）", attacker, victim, damage, n);
    return;
  }
  const std::optional<std::uint32_t> main = s.main_actor_id;
  // The main actor's own death entry never stops a hit.
  if (main != attacker && s.dead_player_ms.contains(attacker)) return;
  if (main != victim && s.dead_player_ms.contains(victim)) return;

  s.pvp_damage.entry(victim)[attacker] += damage;
  s.last_attacker.insert(victim, attacker);
  if (!main) return;
  const std::uint64_t now_ms = now_unix_ms();
  if (attacker == *main) {
    s.pvp_last_contact_ms.insert(victim, now_ms);
    s.pvp_last_hit_by_main_ms.insert(victim, now_ms);
  } else if (victim == *main) {
    s.pvp_last_contact_ms.insert(attacker, now_ms);
  }
}

void record_pvp_hit_locked(MeterStore& store, std::uint32_t attacker, std::uint32_t victim,
                           std::uint64_t damage) {
  store.with_state([&](CombatState& s) { record_pvp_hit(s, attacker, victim, damage); });
}

void update_pvp_opponent(CombatState& s, std::uint32_t opponent, std::uint32_t skill_key,
                         std::uint64_t damage, const SpecialCounts& specials, double now_s) {
  // A new opponent enters as the newest and pushes the first met out beyond the limit; one
  // already there keeps its place.
  const bool met_before = s.pvp_opponents.contains(opponent);
  PvpOpponent& record = s.pvp_opponents.entry(opponent);
  if (!met_before) record.first_hit_s = record.last_hit_s = now_s;
  if (record.first_hit_s == 0 || record.first_hit_s > now_s) record.first_hit_s = now_s;
  if (now_s > record.last_hit_s) record.last_hit_s = now_s;
  // The intake calls this only while the main actor is known.
  add_hit(record.statistics[s.main_actor_id.value_or(0)][skill_key], damage, specials);
  s.last_pvp_ms = now_unix_ms();
}

} // namespace qnvx::meter
