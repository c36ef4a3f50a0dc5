#include "meter/hit_points.h"

#include <algorithm>

#include "base/debug_log.h"
#include "meter/combat_state.h"
#include "meter/party.h"
#include "meter/pvp_fights.h"

namespace qnvx::meter {
namespace {

constexpr std::uint64_t kPossibleBossAbove = 10'000'000;
constexpr std::uint64_t kExclusionLogEvery = 50;
constexpr std::uint64_t kReviveAfterMs = 1'500;
constexpr std::uint64_t kWrapUpWithinMs = 500;

// A player by the hit points' rule: named, and without a mob code (a named monster is one).
bool routes_to_player(const CombatState& s, std::uint32_t id) {
  return s.named_players.contains(id) && !s.target_mob_code.contains(id);
}

// The boss log lines name whitelisted bosses, never the training dummies.
bool logged_boss(const ReferenceTables& reference, const std::uint32_t* code) {
  return code && reference.boss_whitelist.contains(*code) && !is_training_dummy(*code);
}

// True only when the victim's last attacker is known to be the main actor.
bool killed_by_main(const CombatState& s, std::uint32_t victim) {
  const std::uint32_t* attacker = s.last_attacker.find(victim);
  return attacker && s.main_actor_id == *attacker;
}

void update_player_hp(CombatState& s, std::uint32_t id, std::uint64_t hp, std::uint64_t now) {
  if (hp > 0) {
    if (const std::uint64_t* died = s.dead_player_ms.find(id)) {
      const std::uint64_t elapsed = now > *died ? now - *died : 0;
      if (elapsed < kReviveAfterMs) {
        if (elapsed <= kWrapUpWithinMs)
          base::debug_log("[PVP] 死亡收尾包已忽略 id={} hp={} +{}ms（<{}ms）", id, hp, elapsed,
                          kReviveAfterMs);
        return;
      }
      s.dead_player_ms.erase(id);
      base::debug_log("[PVP] 复活解锁 id={} hp={} 死亡后 {}ms", id, hp, elapsed);
    }
  } else if (!s.dead_player_ms.contains(id)) {
    s.dead_player_ms.insert(id, now);
    for (auto& [victim, attackers] : s.pvp_damage)
      attackers.erase(id);
    base::debug_log("[PVP] 死亡下榜 id={}（血包归零，立即从列表移除）", id);
    if (s.main_actor_id != id && !is_party_member(s, id))
      archive_pvp_fight(s, id, killed_by_main(s, id), now);
  }
  const HpRecord* seen = s.player_hp.find(id);
  s.player_hp.insert(id, {hp, seen ? std::max(seen->maximum, hp) : hp});
}

void detect_possible_boss(const ReferenceTables& reference, CombatState& s, std::uint32_t id,
                          const std::uint32_t* code, std::uint64_t hp) {
  if (!code) {
    if (s.possible_boss_targets.insert(id).second && base::DEBUG_MODE)
      base::debug_log("[METER-HP] possible boss detected (no mob_code) tid={} hp={}", id, hp);
    return;
  }
  if (reference.boss_whitelist.contains(*code) || !reference.non_boss_exclusions.contains(*code)) {
    if (s.possible_boss_codes.insert(*code).second && base::DEBUG_MODE)
      base::debug_log("[METER-HP] possible boss detected tid={} code={} hp={}", id, *code, hp);
    return;
  }
  const std::uint64_t excluded = HP_STAT_COUNTERS.excluded_total.fetch_add(1) + 1;
  if ((excluded == 1 || excluded % kExclusionLogEvery == 0) && base::DEBUG_MODE)
    base::debug_log("[METER-HP] not-boss excluded (合理性检查) tid={} code={} hp={} "
                    "excluded_total={}",
                    id, *code, hp, excluded);
}

} // namespace

void update_target_hp(MeterStore& store, std::uint32_t entity, std::uint64_t hp) {
  const std::uint64_t now = now_unix_ms();
  store.with_state([&](CombatState& s) {
    if (routes_to_player(s, entity)) {
      HP_STAT_COUNTERS.skip_player.fetch_add(1);
      update_player_hp(s, entity, hp, now);
      return;
    }
    const std::uint32_t* code = s.target_mob_code.find(entity);
    if (s.show_possible_boss && hp > kPossibleBossAbove)
      detect_possible_boss(store.reference, s, entity, code, hp);
    if (s.boss_only && !is_boss_code_or_target(store.reference, s, entity, code)) {
      HP_STAT_COUNTERS.skip_nonboss.fetch_add(1);
      return;
    }
    const bool logged = logged_boss(store.reference, code) && base::DEBUG_MODE;
    const HpRecord* found = s.target_hp.find(entity);
    const HpRecord old = found ? *found : HpRecord{};
    if (!found) {
      s.target_hp.insert(entity, {hp, hp});
    } else if (hp > old.maximum) {
      // A value above the peak is noise: the old one stays rather than drop to 0.
      if (logged)
        base::debug_log("[METER-HP-REJECT] tid={} code={} raw={} > max={}: → "
                        "超历史峰值，丢弃（冻结旧值，不钳 0）",
                        entity, *code, hp, old.maximum);
    } else {
      s.target_hp.insert(entity, {hp, old.maximum});
      if (logged && hp == 0 && old.current != 0)
        base::debug_log("[METER-HP] zero-hp packet tid={} code={} prev_cur={} max={} "
                        "(kill-or-mechanic signal, forensic only)",
                        entity, *code, old.current, old.maximum);
    }
    HP_STAT_COUNTERS.write.fetch_add(1);
    if (logged) {
      const HpRecord now_hp = *s.target_hp.find(entity);
      base::debug_log("[METER-HP] tid={} code={} cur={} old_cur={} max={} old_max={} boss_only={}",
                      entity, *code, now_hp.current, old.current, now_hp.maximum, old.maximum,
                      s.boss_only);
    }
  });
}

void apply_authoritative_hp(MeterStore& store, std::uint32_t entity, std::uint64_t current,
                            std::uint64_t maximum) {
  const std::uint64_t now = now_unix_ms();
  store.with_state([&](CombatState& s) {
    if (routes_to_player(s, entity)) {
      update_player_hp(s, entity, current, now);
      return;
    }
    const std::uint32_t* code = s.target_mob_code.find(entity);
    if (s.boss_only && !is_boss_code_or_target(store.reference, s, entity, code)) return;
    s.target_hp.insert(entity, {current, maximum});
    HP_STAT_COUNTERS.write.fetch_add(1);
    if (logged_boss(store.reference, code) && base::DEBUG_MODE)
      base::debug_log("[METER-HP-AUTH] tid={} code={} cur={} max={} (1B92 authoritative)", entity,
                      *code, current, maximum);
  });
}

bool is_boss_target(MeterStore& store, std::uint32_t target) {
  return store.with_state([&](const CombatState& s) {
    return is_boss_code_or_target(store.reference, s, target, s.target_mob_code.find(target));
  });
}

bool is_boss_code_or_target(MeterStore& store, std::uint32_t target,
                            std::optional<std::uint32_t> mob_code) {
  return store.with_state([&](const CombatState& s) {
    return is_boss_code_or_target(store.reference, s, target, mob_code ? &*mob_code : nullptr);
  });
}

bool is_boss_code_or_target(const ReferenceTables& reference, const CombatState& s,
                            std::uint32_t target, const std::uint32_t* mob_code) {
  if (mob_code && (reference.boss_whitelist.contains(*mob_code) ||
                   (s.show_possible_boss && s.possible_boss_codes.contains(*mob_code))))
    return true;
  return s.show_possible_boss && s.possible_boss_targets.contains(target);
}

std::unordered_map<std::uint32_t, HpRecord> list_target_hp(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.target_hp); });
}

} // namespace qnvx::meter
