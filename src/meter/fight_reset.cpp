#include "meter/fight_reset.h"

#include <chrono>
#include <mutex>
#include <type_traits>
#include <utility>

#include <fmt/ranges.h>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "capture/decode_diagnostics.h"
#include "capture/flow_stats.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "platform/services.h"

namespace qnvx::meter {
namespace {

constexpr double kZoneLullSeconds = 1.5;
constexpr double kZoneDebounceSeconds = 4.0;

static_assert(std::is_same_v<decltype(ResetBaseline::counters), ResetCounters>);

// The store's baseline, its time taken at first use.
ResetBaseline& reset_baseline(const MeterStore& store) {
  ResetBaseline& baseline = store.reset_baseline;
  if (!baseline.at) baseline.at = platform::clock().monotonic();
  return baseline;
}

// Opponents, their damage, the last attackers and the scoreboard.
void clear_pvp_fights(CombatState& s) {
  s.pvp_damage.clear();
  s.last_attacker.clear();
  s.pvp_scores.clear();
  s.pvp_opponents.clear();
}

// The per-fight tables; the debug lines say what a reset cleared and what it kept.
void clear_fight(CombatState& s) {
  const bool armed = s.minute_armed_at_ms.has_value();
  const bool timing = s.minute_deadline_ms.has_value();
  s.minute_armed_at_ms.reset();
  s.minute_deadline_ms.reset();
  if ((armed || timing) && base::DEBUG_MODE)
    base::debug_log("[METER-MINUTE] cleared by reset_combat_state (armed={} timing={}) 回正常统计",
                    armed, timing);

  s.target_skill_stats.clear();
  s.target_hits.clear();
  s.combat_start.reset();
  s.last_target.reset();
  s.last_target_by_main.reset();

  s.buff_intervals.clear();
  s.buff_base_ms.clear();
  s.buff_last_raw_ms.clear();
  s.buff_trim_end_ms.clear();
  s.buff_layers.clear();
  s.buff_key_order.clear();
  if (!s.permanent_buffs.empty() && base::DEBUG_MODE)
    base::debug_log("[METER-BUFF] reset: cleared {} permanent buffs", s.permanent_buffs.size());
  s.permanent_buffs.clear();
  s.rage_states.clear();
  clear_pvp_fights(s);

  s.streak_count = 0;
  s.streak_last_kill_s = 0;
  s.streak_feed.clear();
  s.kill_feed.clear();

  s.healing_by_actor.clear();
  s.damage_taken_by_player.clear();

  if (!s.party_roster.empty() && base::DEBUG_MODE)
    base::debug_log("[METER-ROSTER] reset: kept {} roster members (persist across resets)",
                    s.party_roster.size());
  s.records_since_roster_bind = 0;
  if (!s.summon_owner.empty() && base::DEBUG_MODE)
    base::debug_log("[METER-SUMMON] reset: cleared {} summon owners (align upstream clear())",
                    s.summon_owner.size());
  s.summon_owner.clear();
  if (!s.possible_boss_codes.empty() && base::DEBUG_MODE)
    base::debug_log(
        "[METER-HP] reset: kept {} possible boss codes (persist across resets, 2026-10-04 fix)",
        s.possible_boss_codes.size());
}

} // namespace

ResetCounters counter_snapshot(const MeterStore& store) {
  const auto decoding = capture::running_decode_diagnostics();
  const capture::FlowDamageLeaders flow = capture::flow_damage_leaders(decoding->flows);
  const capture::DamageFailureTotals failures = capture::damage_failure_totals(*decoding);
  return {store.intake_counters.healing_records.load(),
          store.intake_counters.no_actor_records.load(),
          store.intake_counters.minute_dropped.load(),
          store.intake_counters.boss_only_dropped.load(),
          store.intake_counters.boss_only_dropped_players.load(),
          store.intake_counters.muzhuang_dropped.load(),
          store.records_seen.load(),
          store.records_counted.load(),
          store.damage_sum.load(),
          decoding->hits.seen.load(),
          decoding->hits.ok.load(),
          decoding->hits.fail.load(),
          flow.locked_0438,
          flow.other_0438,
          flow.locked_total,
          flow.other_total,
          failures.parsed,
          failures.damage_sum};
}

void reset_combat_state(MeterStore& store) {
  store.with_state(clear_fight);
  // Read after the store lock is gone, never while holding it.
  const ResetCounters counters = counter_snapshot(store);
  std::lock_guard lock(store.reset_baseline.mutex);
  ResetBaseline& baseline = reset_baseline(store);
  baseline.at = platform::clock().monotonic();
  baseline.counters = counters;
}

CountersSinceReset counters_since_reset(const MeterStore& store) {
  const ResetCounters now = counter_snapshot(store);
  std::lock_guard lock(store.reset_baseline.mutex);
  const ResetBaseline& baseline = reset_baseline(store);
  CountersSinceReset out;
  out.seconds = std::chrono::duration<double>(platform::clock().monotonic() - *baseline.at).count();
  // A counter below its baseline (another store's) counts as no change.
  for (std::size_t i = 0; i < now.size(); ++i)
    out.differences[i] = now[i] > baseline.counters[i] ? now[i] - baseline.counters[i] : 0;
  return out;
}

bool check_zone_change(MeterStore& store) {
  const double now = now_unix_s();
  return store.with_state([&](CombatState& s) {
    if (const double lull = now - s.last_damage_s; lull < kZoneLullSeconds) {
      if (base::DEBUG_MODE)
        base::debug_log("[METER-ZONE] ignored (mid-combat lull {:.2f}s < {}s)", lull,
                        kZoneLullSeconds);
      return false;
    }
    if (const double since = now - s.last_zone_reset_s; since < kZoneDebounceSeconds) {
      if (base::DEBUG_MODE)
        base::debug_log("[METER-ZONE] ignored (debounce {:.2f}s < {}s)", since,
                        kZoneDebounceSeconds);
      return false;
    }
    if (s.target_skill_stats.empty()) {
      if (base::DEBUG_MODE) base::debug_log_str("[METER-ZONE] ignored (no combat data to clear)");
      return false;
    }
    s.last_zone_reset_s = now;
    if (base::DEBUG_MODE)
      base::debug_log_str("[METER-ZONE] zone change detected -> combat reset (identity preserved)");
    return true;
  });
}

void reset_pvp_state(MeterStore& store) {
  const std::size_t opponents = store.with_state([](CombatState& s) {
    const std::size_t count = s.pvp_opponents.size();
    clear_pvp_fights(s);
    s.finished_pvp_fights.clear();
    s.last_pvp_ms = 0;
    return count;
  });
  if (base::DEBUG_MODE)
    base::debug_log("[PVP-IDLE] reset_pvp_state: 清掉 {} 个对手的伤害明细（PVE 数据未动）",
                    opponents);
}

std::optional<std::uint64_t> pvp_idle_ms(MeterStore& store) {
  return store.with_state([](const CombatState& s) -> std::optional<std::uint64_t> {
    if (s.pvp_opponents.empty() && s.finished_pvp_fights.empty()) return std::nullopt;
    if (s.last_pvp_ms == 0) return 0;
    // A clock before 1970 reads 0, which gives 0 like any clock behind the last PvP.
    const std::uint64_t now = now_unix_ms();
    return now > s.last_pvp_ms ? now - s.last_pvp_ms : 0;
  });
}

void apply_show_possible_boss(MeterStore& store, bool on) {
  store.with_state([&](CombatState& s) {
    s.show_possible_boss = on;
    if (base::DEBUG_MODE) base::debug_log("[METER] show_possible_boss set: {}", on);
  });
}

std::optional<std::int64_t> server_clock_offset(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return s.server_clock_offset_ms; });
}

void set_actor_class(MeterStore& store, std::uint32_t actor, std::string class_key) {
  store.with_state([&](CombatState& s) { s.class_by_actor.insert(actor, std::move(class_key)); });
}

void log_meter_list_state(MeterStore& store, std::optional<std::uint32_t> last_target,
                          std::optional<std::uint32_t> last_target_by_main, std::size_t row_count,
                          const std::vector<std::uint32_t>& row_ids,
                          const std::vector<std::uint32_t>& named_ids) {
  if (!base::DEBUG_MODE) return;
  const std::optional<std::uint32_t> main =
      store.with_state([](const CombatState& s) { return s.main_actor_id; });
  base::debug_log("[METER-LIST] main_id={} lt={} lt_main={} rows={} ids={} named={}",
                  base::debug_form(main), base::debug_form(last_target),
                  base::debug_form(last_target_by_main), row_count, row_ids, named_ids);
}

std::unordered_map<std::uint32_t, std::uint32_t> list_target_mob_codes(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.target_mob_code); });
}

std::optional<std::string> main_actor_name(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return s.main_actor_name; });
}

} // namespace qnvx::meter
