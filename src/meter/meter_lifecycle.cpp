#include "meter/meter_lifecycle.h"

#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "capture/ping.h"
#include "history/history_store.h"
#include "meter/combat_state.h"
#include "meter/fight_history.h"
#include "meter/fight_reset.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/meter_simulator.h"
#include "meter/meter_tick.h"
#include "meter/party.h"
#include "meter/pvp_fights.h"
#include "meter/pvp_record.h"
#include "meter/snapshot_calculator.h"
#include "platform/thread.h"

namespace qnvx::meter {
namespace {

using base::debug_log;
using base::DEBUG_MODE;

void log_reset(MeterStore& store, const MeterSnapshot& snapshot) {
  const CountersSinceReset since = counters_since_reset(store);
  const CombatElapsed elapsed = combat_elapsed(store);
  debug_log("[METER] reset: total_damage={} targets={} packets={} d_packets={} d_counts={} "
            "since={:.1f} first_ago={:.1f} last_ago={:.1f} span={:.1f} -> {}",
            snapshot.total_damage, snapshot.by_target_player_skill_stats.size(),
            store.records_seen.load(), since.differences[reset_counter_index("d_pkts")],
            since.differences[reset_counter_index("d_counts")], since.seconds, elapsed.since_start,
            elapsed.since_last_damage, elapsed.active_span,
            snapshot.total_damage != 0 ? "save to history" : "NOT saved (empty)");
}

// Moves the fight generation on; `post` goes out under the same lock as the tick's posts.
template <class Post> void next_fight_generation(MeterEngine& engine, Post post) {
  std::lock_guard lock(engine.post_mutex);
  engine.fight_generation.fetch_add(1);
  post();
}

void post_main_actor_detected(std::uint32_t actor_id, const std::string& name) {
  base::post_event("dps-main-actor-detected", {{"actorId", actor_id}, {"name", name}});
}

Status start_tick_loop(MeterEngine& engine) {
  std::lock_guard lock(engine.tick_mutex);
  // Stops the earlier loop, if any, and waits for it.
  engine.tick = platform::StoppableThread();
  try {
    engine.tick = platform::spawn_thread(
        "meter-tick", [&engine](platform::Stop stop) { meter_tick_loop(engine, std::move(stop)); });
  } catch (const std::system_error& e) {
    return fail(std::string("the meter tick thread cannot be started: ") + e.what());
  }
  return {};
}

} // namespace

Status start_meter(MeterEngine& engine) {
  if (engine.running.exchange(true)) return {};
  reset_combat_state(*engine.store);
  reset_calculator_caches(*engine.store);
  if (DEBUG_MODE)
    debug_log("[METER] started (packets so far: {})", engine.store->records_seen.load());
  start_meter_simulator(engine);
  spawn_pvp_sim_injection(engine);
  if (auto started = start_tick_loop(engine); !started) {
    // Running without its loop, the meter would show nothing and never say why.
    debug_log("[METER] {}; the meter stays stopped", started.error());
    stop_meter(engine);
    return started;
  }
  return {};
}

void stop_meter(MeterEngine& engine) {
  if (!engine.running.exchange(false)) return;
  {
    std::lock_guard lock(engine.tick_mutex);
    engine.tick.request_stop();
  }
  stop_meter_simulator(engine);
  if (DEBUG_MODE) base::debug_log_str("[METER] stopped");
}

void reset_meter(MeterEngine& engine, bool emit_empty) {
  MeterStore& store = *engine.store;
  flush_pvp_records(engine);
  if (std::optional<MeterSnapshot> snapshot = compute_meter_snapshot(store)) {
    if (DEBUG_MODE) log_reset(store, *snapshot);
    if (snapshot->total_damage != 0) {
      append_fight_records(*engine.pve_history_store, std::move(*snapshot));
      base::post_event("meter-history-updated", nullptr);
    }
  } else if (DEBUG_MODE) {
    base::debug_log_str("[METER] reset: no snapshot available (calculator returned None)");
  }
  reset_combat_state(store);
  reset_calculator_caches(store);
  if (emit_empty) {
    emit_empty_snapshot(engine);
  } else {
    next_fight_generation(engine, [] {});
  }
  if (DEBUG_MODE) base::debug_log_str("[METER] reset");
}

void flush_pvp_records(MeterEngine& engine) {
  MeterStore& store = *engine.store;
  const std::vector<PvpFight> fights = take_pvp_fights(store);
  if (fights.empty()) return;
  const std::optional<std::uint32_t> main_id =
      store.with_state([](const CombatState& s) { return s.main_actor_id; });
  const std::optional<std::string> main_name = main_actor_name(store);
  const auto nicknames = list_named_players(store);
  bool stored = false;
  for (const PvpFight& fight : fights) {
    std::optional<history::HistoryRecord> record =
        compute_pvp_record(fight, main_id, main_name, nicknames);
    if (!record) {
      if (DEBUG_MODE)
        debug_log("[PVP-REC] 跳过 id={}（没有我的伤害数据，不产生战报）", fight.opponent_id);
      continue;
    }
    if (DEBUG_MODE) {
      const auto main_skills =
          main_id ? record->player_skill_stats.find(*main_id) : record->player_skill_stats.end();
      debug_log("[PVP-REC] 战报入库 id={} 对手={} 我的伤害={} 技能数={} 时长={:.1f}s 我杀的={}",
                record->id,
                record->target_info ? record->target_info->target_name.value_or("") : "",
                record->total_damage,
                main_skills == record->player_skill_stats.end() ? 0 : main_skills->second.size(),
                record->pvp_duration, record->pvp_killer_is_me);
    }
    history::push_history_record(*engine.pvp_history_store, std::move(*record));
    stored = true;
  }
  if (stored) base::post_event("pvp-history-updated", nullptr);
}

void finish_pvp_session(MeterEngine& engine, std::uint64_t idle_ms) {
  flush_pvp_records(engine);
  reset_pvp_state(*engine.store);
  const bool mode =
      engine.store->with_state([](const CombatState& s) { return s.pvp_data_enabled; });
  base::post_event_text("pvp-snapshot", pvp_snapshot_event_text(PvpSnapshot{{}, mode}));
  base::post_event("pvp-history-updated", nullptr);
  debug_log("[PVP-IDLE] 收尾完成 idle={:.1f}s（战报已落盘、PVP 已清空，PVE 未动）",
            static_cast<double>(idle_ms) / 1000.0);
}

void emit_empty_snapshot(MeterEngine& engine) {
  MeterSnapshot snapshot;
  CombatInfos& header = snapshot.combat_infos;
  engine.store->with_state([&](const CombatState& s) {
    header.main_actor_job = s.main_job;
    header.main_actor_server_id = s.main_server_id;
    header.main_combat_power = s.main_combat_power;
    header.main_actor_id = s.main_actor_id;
    header.main_actor_name = s.main_actor_name;
  });
  header.ping_ms = capture::running_ping();
  std::string payload = snapshot_event_text(snapshot);
  next_fight_generation(engine,
                        [&] { base::post_event_text("meter-snapshot", std::move(payload)); });
}

void on_main_actor_changed(MeterEngine& engine, std::uint32_t actor_id, const std::string& name,
                           bool previous_known, std::uint32_t previous_id,
                           const std::optional<std::string>& previous_name) {
  if (previous_known && previous_id == actor_id && previous_name == name) {
    if (DEBUG_MODE)
      debug_log("[METER] on_main_actor_changed: duplicate identity (id={} name={}) -> no-op",
                actor_id, name);
    return;
  }
  MeterStore& store = *engine.store;
  std::lock_guard identity_lock(identity_switch_mutex(store));
  if (store.with_state([](const CombatState& s) { return s.no_auto_reset; })) {
    (void)set_main_actor(store, actor_id, name);
    post_main_actor_detected(actor_id, name);
    if (DEBUG_MODE)
      debug_log("[METER] on_main_actor_changed: auto-reset disabled by user setting (id={} "
                "name={}) -> identity only, NO reset",
                actor_id, name);
    return;
  }
  // The fight about to be saved is filed under the character that fought it.
  if (previous_known && previous_id != actor_id)
    restore_main_actor_for_archive(store, previous_id, previous_name.value_or(""));
  reset_meter(engine, false);
  (void)set_main_actor(store, actor_id, name);
  emit_empty_snapshot(engine);
  post_main_actor_detected(actor_id, name);
}

} // namespace qnvx::meter
