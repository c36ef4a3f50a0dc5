#include "meter/meter_tick.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/crash_log.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "base/ui_jobs.h"
#include "capture/decode_diagnostics.h"
#include "capture/payload_hash.h"
#include "meter/combat_state.h"
#include "meter/fight_reset.h"
#include "meter/hit_points.h"
#include "meter/meter_engine.h"
#include "meter/meter_lifecycle.h"
#include "meter/minute_timer.h"
#include "meter/pvp_list.h"
#include "meter/snapshot_calculator.h"
#include "platform/services.h"

namespace qnvx::meter {
namespace {

using base::debug_log;
using base::DEBUG_MODE;

constexpr std::uint64_t kMinuteReadinessMs = 300'000;
constexpr std::uint64_t kStatIntervalMs = 30'000;
constexpr std::uint64_t kPvpBeatMs = 1'000;
constexpr std::uint64_t kPvpLogIntervalMs = 5'000;
constexpr std::uint64_t kFailureReportGapMs = 30'000;
constexpr std::size_t kHashedBuffs = 4;

std::uint64_t now_ms() {
  return platform::clock().monotonic_ms();
}

void tick_minute_state(MeterStore& store, TickState& state) {
  (void)expire_minute_readiness(store, kMinuteReadinessMs);
  const MinuteTimerState minute = minute_timer_view(minute_timer_state(store));
  if (minute.state == state.last_minute_state) return;
  if (DEBUG_MODE)
    debug_log("[METER-MINUTE] state {} -> {} (remainMs={})", state.last_minute_state, minute.state,
              minute.remain_ms);
  state.last_minute_state = minute.state;
  base::post_event("meter-minute-state", nlohmann::ordered_json(base::json_form::to_value(minute)));
}

void write_diagnostics(MeterStore& store) {
  const auto decoding = capture::running_decode_diagnostics();
  debug_log("[METER-HP-STAT] write={} skip_player={} skip_nonboss={} table_len={} "
            "resync_count={} resync_skipped_bytes={} bundle_max_depth={}",
            HP_STAT_COUNTERS.write.load(), HP_STAT_COUNTERS.skip_player.load(),
            HP_STAT_COUNTERS.skip_nonboss.load(), list_target_hp(store).size(),
            decoding->framing.resyncs.load(), decoding->framing.resync_skipped_bytes.load(),
            decoding->framing.max_bundle_depth.load());
  const CountersSinceReset since = counters_since_reset(store);
  const CombatElapsed elapsed = combat_elapsed(store);
  const auto d = [&](std::size_t index) { return since.differences[index]; };
  debug_log("[METER-AUDIT] since={:.1f} d_dmg={} d_counts={} d_pkts={} d_ok={} d_fail={} "
            "d_seen={} leg0438={} other0438={} d_leg_total={} d_other_total={} legok={} "
            "legdmg={} first_ago={:.1f} last_ago={:.1f} span={:.1f} gate[heal={} actor0={} "
            "minute={} notboss={} player={} muzhuang={}]",
            since.seconds, d(reset_counter_index("d_dmg")), d(reset_counter_index("d_counts")),
            d(reset_counter_index("d_pkts")), d(reset_counter_index("d_ok")),
            d(reset_counter_index("d_fail")), d(reset_counter_index("d_seen")),
            d(reset_counter_index("leg0438")), d(reset_counter_index("other0438")),
            d(reset_counter_index("d_leg_total")), d(reset_counter_index("d_other_total")),
            d(reset_counter_index("legok")), d(reset_counter_index("legdmg")), elapsed.since_start,
            elapsed.since_last_damage, elapsed.active_span, d(reset_counter_index("heal")),
            d(reset_counter_index("actor0")), d(reset_counter_index("minute")),
            d(reset_counter_index("notboss")), d(reset_counter_index("player")),
            d(reset_counter_index("muzhuang")));
}

void tick_pvp_idle(MeterStore& store, TickState& state) {
  const std::optional<std::uint64_t> idle = pvp_idle_ms(store);
  if (!idle) {
    state.wrap_up_posted = false;
    return;
  }
  if (*idle < kPvpIdleWrapUpMs || state.wrap_up_posted) return;
  debug_log("[PVP-IDLE] 停手 {:.1f}s（阈值 {}s）→ 自动收尾：落盘战报 + 清空 PVP（PVE 不动）",
            static_cast<double>(*idle) / 1000.0, kPvpIdleWrapUpMs / 1000);
  base::post_ui_job(base::PvpWrapUp{*idle});
  state.wrap_up_posted = true;
}

void tick_pvp_list(MeterStore& store, TickState& state) {
  std::vector<PvpPlayerEntry> entries = build_pvp_list(store);
  const std::uint64_t hash = hash_pvp_list(entries);
  if (!pvp_list_due(state, entries.size(), hash, now_ms())) return;
  const bool mode = store.with_state([](const CombatState& s) { return s.pvp_data_enabled; });
  base::post_event_text("pvp-snapshot",
                        pvp_snapshot_event_text(PvpSnapshot{std::move(entries), mode}));
  state.last_pvp_hash = hash;
}

void log_row_change(MeterStore& store, const MeterSnapshot& snapshot, TickState& state) {
  const auto& rows = snapshot.last_target_all_players_overview_stats;
  if (state.last_row_count == rows.size()) return;
  std::vector<std::uint32_t> ids, named;
  for (const PlayerOverviewStat& row : rows) {
    ids.push_back(row.actor_id);
    if (!row.actor_name.empty()) named.push_back(row.actor_id);
  }
  log_meter_list_state(store, snapshot.combat_infos.last_target,
                       snapshot.combat_infos.last_target_by_main_actor, rows.size(), ids, named);
  state.last_row_count = rows.size();
}

void tick_snapshot(MeterEngine& engine, TickState& state) {
  MeterStore& store = *engine.store;
  const std::uint64_t generation = engine.fight_generation.load();
  if (generation != state.fight_generation) {
    state.fight_generation = generation;
    state.last_total = 0;
  }
  std::optional<MeterSnapshot> snapshot;
  try {
    snapshot = compute_meter_snapshot(store);
  } catch (...) {
    if (DEBUG_MODE) base::debug_log_str("[METER] snapshot calc PANIC (meter broken, engine safe)");
    throw;
  }
  if (!snapshot) return;
  flush_pvp_records(engine);
  if (snapshot->total_damage == state.last_total) return;
  log_row_change(store, *snapshot, state);
  std::string payload = snapshot_event_text(*snapshot);
  std::lock_guard lock(engine.post_mutex);
  // A reset or a cleared page came in between: this snapshot may show the fight before it.
  if (engine.fight_generation.load() != generation) return;
  base::post_event_text("meter-snapshot", std::move(payload));
  state.last_total = snapshot->total_damage;
}

// Called inside the handler of the failed tick's exception.
void note_tick_failure(TickState& state) {
  const std::uint64_t now = now_ms();
  if (state.failure_report_ms && now - *state.failure_report_ms < kFailureReportGapMs) {
    ++state.unreported_failures;
    return;
  }
  if (state.unreported_failures != 0)
    base::append_crash_log(fmt::format("[METER] {} more failed ticks since the last block\n",
                                       state.unreported_failures));
  base::report_caught_panic("meter-tick");
  state.failure_report_ms = now;
  state.unreported_failures = 0;
}

} // namespace

TickState new_tick_state(const MeterEngine& engine) {
  const std::uint64_t now = now_ms();
  TickState state;
  state.beat_ms = state.pvp_log_ms = state.stat_ms = now;
  state.fight_generation = engine.fight_generation.load();
  return state;
}

void run_tick(MeterEngine& engine, TickState& state) {
  MeterStore& store = *engine.store;
  tick_minute_state(store, state);
  if (const std::uint64_t now = now_ms(); now - state.stat_ms >= kStatIntervalMs) {
    state.stat_ms = now;
    if (DEBUG_MODE) write_diagnostics(store);
  }
  flush_pvp_records(engine);
  tick_pvp_idle(store, state);
  tick_pvp_list(store, state);
  tick_snapshot(engine, state);
}

bool pvp_list_due(TickState& state, std::size_t entry_count, std::uint64_t hash,
                  std::uint64_t now_ms) {
  const bool changed = state.last_pvp_hash != hash;
  if (entry_count == 0) return changed;
  const bool beat = now_ms - state.beat_ms >= kPvpBeatMs;
  if (!beat && !changed) return false;
  if (beat) state.beat_ms = now_ms;
  if (now_ms - state.pvp_log_ms >= kPvpLogIntervalMs) {
    state.pvp_log_ms = now_ms;
    debug_log("[PVP-EMIT] push {} 人 beat={} changed={}", entry_count, beat, changed);
  }
  return true;
}

std::uint64_t hash_pvp_list(const std::vector<PvpPlayerEntry>& entries) {
  std::vector<std::uint8_t> bytes;
  const auto put = [&bytes](std::unsigned_integral auto value) {
    for (std::size_t i = 0; i < sizeof value; ++i)
      bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(std::uint64_t{entries.size()});
  for (const PvpPlayerEntry& entry : entries) {
    put(entry.actor_id);
    put(entry.hp);
    put(entry.hp_max);
    put(entry.taken);
    put(entry.my_damage);
    put(std::uint64_t{entry.buffs.size()});
    for (std::size_t i = 0; i < std::min(entry.buffs.size(), kHashedBuffs); ++i) {
      put(entry.buffs[i].code);
      put(entry.buffs[i].remain_ms);
    }
  }
  return capture::siphash(0, 0, bytes, {.compression = 1, .finalization = 3});
}

void meter_tick_loop(MeterEngine& engine, platform::Stop stop) {
  TickState state = new_tick_state(engine);
  for (;;) {
    if (!platform::clock().sleep_unless_stopped(kTickInterval, stop) || !engine.running) return;
    try {
      run_tick(engine, state);
    } catch (...) {
      note_tick_failure(state);
    }
  }
}

} // namespace qnvx::meter
