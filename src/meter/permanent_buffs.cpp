#include "meter/permanent_buffs.h"

#include <algorithm>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "meter/buff_tracker.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kResourceDrivenShortCode = 1913;
constexpr std::uint64_t kResourceDrivenTtlMs = 600'000;
constexpr std::int32_t kDefaultRageUpper = 1'000'000;
constexpr std::uint64_t kListedAfterEndMs = 10'000;

// The first `digits` decimal digits of the code (all of a shorter one).
std::uint32_t leading_digits(std::uint32_t code, int digits) {
  std::uint64_t limit = 1;
  for (int i = 0; i < digits; ++i)
    limit *= 10;
  while (code >= limit)
    code /= 10;
  return code;
}

bool resource_driven(const BuffKey& key) {
  return buff_short_code(key.skill_code) == kResourceDrivenShortCode;
}

bool involves(const BuffKey& key, std::uint32_t entity) {
  return key.target_id == entity || key.actor_id == entity;
}

BuffEvent ended_state(const BuffKey& key, std::uint64_t start, std::uint64_t end) {
  return {key.target_id, key.actor_id, key.skill_code, start, end, false, 1, true};
}

BuffEvent open_state(const BuffKey& key, std::uint64_t since) {
  return {key.target_id, key.actor_id, key.skill_code, since, kNoEnd, true, 1, true};
}

std::vector<BuffEvent> end_on_death(CombatState& s, std::uint32_t entity, std::uint64_t now) {
  std::vector<BuffEvent> ended;
  std::erase_if(s.permanent_buffs, [&](const auto& entry) {
    const auto& [key, since] = entry;
    if (!involves(key, entity) || !resource_driven(key)) return false;
    if (base::DEBUG_MODE)
      base::debug_log("[METER-BUFF] permanent ended by death: target={} actor={} skill={}",
                      key.target_id, key.actor_id, key.skill_code);
    ended.push_back(ended_state(key, since, now));
    return true;
  });
  return ended;
}

} // namespace

std::uint32_t buff_short_code(std::uint32_t skill_code) {
  return leading_digits(skill_code, 4);
}

std::uint32_t buff_eight_digit_form(std::uint32_t skill_code) {
  return leading_digits(skill_code, 8);
}

std::optional<BuffEvent> add_permanent_buff(MeterStore& store, std::uint32_t target,
                                            std::uint32_t actor, std::uint32_t skill_code) {
  const std::uint64_t now = now_unix_ms();
  const BuffKey key{target, actor, skill_code};
  return store.with_state([&](CombatState& s) -> std::optional<BuffEvent> {
    if (s.buff_intervals.contains(key)) {
      if (base::DEBUG_MODE)
        base::debug_log("[METER-BUFF] permanent ignored (interval exists): target={} actor={} "
                        "skill={}",
                        target, actor, skill_code);
      return std::nullopt;
    }
    const bool added = s.permanent_buffs.insert_or_assign(key, now).second;
    if (s.permanent_buffs.size() > kPermanentBuffLimit)
      s.permanent_buffs.erase(std::ranges::min_element(
          s.permanent_buffs, {}, [](const auto& entry) { return entry.second; }));
    if (base::DEBUG_MODE)
      base::debug_log("[METER-BUFF] buff permanent {} target={} actor={} skill={}",
                      added ? "added" : "refreshed", target, actor, skill_code);
    return open_state(key, now);
  });
}

std::vector<BuffEvent> remove_permanent_buffs(MeterStore& store, std::uint32_t entity,
                                              std::uint64_t now_ms) {
  return store.with_state([&](CombatState& s) {
    std::vector<BuffEvent> ended;
    std::erase_if(s.permanent_buffs, [&](const auto& entry) {
      const auto& [key, since] = entry;
      if (!involves(key, entity)) return false;
      if (!resource_driven(key)) {
        if (base::DEBUG_MODE)
          base::debug_log("[METER-BUFF] buff permanent extinguished (batch removed): target={} "
                          "actor={} skill={}",
                          key.target_id, key.actor_id, key.skill_code);
        ended.push_back(ended_state(key, now_ms, now_ms));
        return true;
      }
      const std::uint64_t age = now_ms > since ? now_ms - since : 0;
      if (age < kResourceDrivenTtlMs) {
        if (base::DEBUG_MODE)
          base::debug_log("[METER-BUFF] permanent kept (resource-driven) target={} actor={} "
                          "skill={} age_ms={} batch-clear-ignored",
                          key.target_id, key.actor_id, key.skill_code, age);
        return false;
      }
      if (base::DEBUG_MODE)
        base::debug_log("[METER-BUFF] permanent expired (resource-driven TTL): target={} "
                        "actor={} skill={} age_ms={} ttl_ms={}",
                        key.target_id, key.actor_id, key.skill_code, age, kResourceDrivenTtlMs);
      ended.push_back(ended_state(key, since, now_ms));
      return true;
    });
    return ended;
  });
}

std::vector<BuffEvent> end_permanent_buffs_on_death(MeterStore& store, std::uint32_t entity,
                                                    std::uint64_t now_ms) {
  return store.with_state([&](CombatState& s) { return end_on_death(s, entity, now_ms); });
}

RageUpdate update_rage_state(MeterStore& store, std::uint32_t actor, std::int32_t rage,
                             std::optional<std::int32_t> max_rage) {
  const std::int32_t upper = max_rage && *max_rage > 0 ? *max_rage : kDefaultRageUpper;
  if (rage < 0 || rage > upper) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-RAGE] discarded actor={} rage={} max={} upper={}", actor, rage,
                      base::debug_form(max_rage), upper);
    return {RageUpdate::Outcome::discarded, {}};
  }
  const std::uint64_t now = now_unix_ms();
  // One hold of the lock: the rage-out and the buffs it ends are one change.
  return store.with_state([&](CombatState& s) -> RageUpdate {
    RageState& state = s.rage_states[actor];
    if (rage != 0) {
      state = {0, true};
      return {};
    }
    if (state.zero_count < 255) ++state.zero_count;
    if (!state.seen_nonzero || state.zero_count == 1) return {};
    std::vector<BuffEvent> ended = end_on_death(s, actor, now);
    s.rage_states.erase(actor);
    if (base::DEBUG_MODE)
      base::debug_log("[METER-RAGE] ended by rage-zero actor={} cleared={}", actor, ended.size());
    return {RageUpdate::Outcome::ended, std::move(ended)};
  });
}

BuffRows buff_snapshot_rows(MeterStore& store) {
  const std::uint64_t now = now_unix_ms();
  return store.with_state([&](const CombatState& s) {
    BuffRows out;
    out.main_actor = s.main_actor_id;
    const std::optional<std::uint32_t> target = current_target(s);
    out.target = target.value_or(0);
    const auto shown = [&](const BuffKey& key) {
      return s.main_actor_id == key.target_id || target == key.target_id;
    };
    for (const auto& [key, intervals] : s.buff_intervals) {
      if (!shown(key)) continue;
      const BuffInterval last = intervals.empty() ? BuffInterval{} : intervals.back();
      if (now >= last.end_ms && now - last.end_ms >= kListedAfterEndMs) continue;
      out.rows.push_back({key.target_id, key.actor_id, key.skill_code, last.start_ms, last.end_ms,
                          now < last.end_ms, count_live_layers(s, key, now), false});
    }
    for (const auto& [key, since] : s.permanent_buffs)
      if (shown(key)) out.rows.push_back(open_state(key, since));
    return out;
  });
}

} // namespace qnvx::meter
