#include "meter/side_message_handlers.h"

#include <mutex>
#include <unordered_set>

#include <fmt/ranges.h>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "base/ui_jobs.h"
#include "meter/buff_tracker.h"
#include "meter/combat_state.h"
#include "meter/hit_points.h"
#include "meter/kill_feed.h"
#include "meter/meter_engine.h"
#include "meter/party.h"
#include "meter/permanent_buffs.h"
#include "meter/pvp_deaths.h"
#include "meter/reference_data.h"
#include "sense/sense_watch.h"

namespace qnvx::meter {
namespace {

// BOUND_FAMILY_LOGGED: the line of a family let through by the watch list is written once.
std::atomic<std::uint64_t> bound_family_logged{0};

// BUFF_TEMPLATE_CODES: the short codes of every template code, read once per process.
const std::unordered_set<std::uint32_t>& buff_template_codes() {
  static const std::unordered_set<std::uint32_t> codes = [] {
    std::unordered_set<std::uint32_t> out;
    for (const auto& [job, list] : load_buff_templates())
      for (const std::uint32_t code : list)
        out.insert(buff_short_code(code));
    return out;
  }();
  return codes;
}

void post_buff(const BuffEvent& event) {
  base::post_event("meter-buff", nlohmann::ordered_json(base::json_form::to_value(event)));
}

nlohmann::ordered_json feed_json(const std::vector<FeedEntry>& feed) {
  return nlohmann::ordered_json(base::json_form::to_value(feed));
}

enum class Bound { no, by_template, by_watch };

Bound binding_of(std::uint32_t code) {
  const std::uint32_t family = buff_short_code(code);
  if (buff_template_codes().contains(family)) return Bound::by_template;
  const sense::SenseWatchSet watch = sense::sense_watch_set();
  if (!watch.configured) return Bound::no;
  const std::uint32_t eight = buff_eight_digit_form(code);
  for (const std::uint32_t excluded : watch.excludes)
    if (buff_eight_digit_form(excluded) == eight) return Bound::no;
  for (const base::SenseWatchEntry& entry : watch.buffs) {
    const std::uint32_t entry_family =
        entry.short_code != 0 ? entry.short_code : buff_short_code(entry.code);
    if (entry_family != family) continue;
    if (entry.exact.empty()) return Bound::by_watch;
    for (const std::uint32_t exact : entry.exact)
      if (buff_eight_digit_form(exact) == eight) return Bound::by_watch;
  }
  return Bound::no;
}

// Sends the state when it concerns the pages: buffs on the current target or a boss cast by
// another, and the main actor's own buffs of the families the program knows or the user
// watches. Answers the binding for the caller's line.
Bound filter_and_send(MeterStore& store, const BuffEvent& event) {
  const auto [is_main, on_current_target] = store.with_state([&](const CombatState& s) {
    return std::pair(s.main_actor_id == event.target_id, s.last_target_by_main == event.target_id);
  });
  const Bound bound = binding_of(event.skill_code);
  const bool own = is_main && bound != Bound::no;
  const bool on_target = on_current_target || is_boss_target(store, event.target_id);
  if (on_target ? (event.actor_id != event.target_id || own) : own) post_buff(event);
  return bound;
}

void post_all(const std::vector<BuffEvent>& events) {
  for (const BuffEvent& event : events)
    post_buff(event);
}

void handle_kill(MeterStore& store, const std::string& killer, const std::string& victim) {
  const std::optional<std::uint32_t> streak = record_kill(store, killer, victim);
  if (!streak) return;
  if (base::DEBUG_MODE)
    base::debug_log("[KILLSTREAK] main actor kill: streak={} tier={} victim={}", *streak,
                    streak_tier(*streak), victim);
  announce_kill(*streak, victim, current_kill_streak(store).feed);
}

} // namespace

std::optional<BuffEvent> on_buff_update(std::uint32_t target, std::uint32_t actor,
                                        std::uint32_t skill_code, std::uint64_t duration_ms,
                                        bool fresh, std::optional<std::uint64_t> server_expiry_ms) {
  MeterStore* store = meter_engine_store();
  if (!store) return std::nullopt;
  const BuffEvent event = track_buff_interval(
      *store, {target, actor, skill_code, duration_ms, fresh, server_expiry_ms});
  const bool main_known =
      store->with_state([](const CombatState& s) { return s.main_actor_id.has_value(); });
  if (!main_known && !NO_MAIN_WARNED.exchange(true))
    base::debug_log(
        "[BUFF-EMIT] 主角未识别（main_id=None）→ 自己身上的 buff 一律不广播。"
        "战场感知/监控窗会完全没有数据。需要 33 36 认主包（重新登录角色/换图会重发）。");
  if (filter_and_send(*store, event) == Bound::by_watch) {
    const std::uint32_t family = buff_short_code(skill_code);
    const std::uint64_t bit = std::uint64_t{1} << (family % 64);
    if (!(bound_family_logged.fetch_or(bit) & bit) && base::DEBUG_MODE)
      base::debug_log("[BUFF-EMIT] 用户绑定放行 code={} short={}（静态候选表未命中，由 "
                      "watch_buffs 放行）",
                      skill_code, family);
  }
  return event;
}

std::optional<BuffEvent> on_permanent_buff(std::uint32_t target, std::uint32_t actor,
                                           std::uint32_t skill_code) {
  MeterStore* store = meter_engine_store();
  if (!store) return std::nullopt;
  const std::optional<BuffEvent> event = add_permanent_buff(*store, target, actor, skill_code);
  if (event) (void)filter_and_send(*store, *event);
  return event;
}

void on_buffs_removed(std::uint32_t entity) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  const std::vector<BuffEvent> ended = remove_permanent_buffs(*store, entity, now_unix_ms());
  if (ended.empty()) return;
  if (base::DEBUG_MODE)
    base::debug_log("[METER-BUFF] batch removed: entity={} extinguished={}", entity, ended.size());
  post_all(ended);
}

void on_rage_update(std::uint32_t actor, std::int32_t rage, std::optional<std::int32_t> max_rage) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  if (!store->with_state([&](const CombatState& s) { return s.main_actor_id == actor; })) return;
  const RageUpdate update = update_rage_state(*store, actor, rage, max_rage);
  if (update.outcome != RageUpdate::Outcome::ended) return;
  post_all(update.ended);
  if (base::DEBUG_MODE)
    base::debug_log("[METER-BUFF] rampage ended by rage-zero actor={} cleared={}", actor,
                    update.ended.size());
}

void on_entity_death(std::uint32_t entity) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  const bool main =
      store->with_state([&](const CombatState& s) { return s.main_actor_id == entity; });
  if (main && !MAIN_DEAD_LATCH.exchange(true)) {
    if (base::DEBUG_MODE) base::debug_log("[FX] 主角死亡 -> 清空全部特效 entity={}", entity);
    base::post_event("fx-clear", {{"reason", "death"}, {"entity", entity}});
  }
  const std::vector<BuffEvent> ended = end_permanent_buffs_on_death(*store, entity, now_unix_ms());
  post_all(ended);
  if (!ended.empty() && base::DEBUG_MODE) {
    std::vector<std::uint32_t> codes;
    for (const BuffEvent& e : ended)
      codes.push_back(e.skill_code);
    base::debug_log("[METER-BUFF] resource-driven cleared on death entity={} skills={}", entity,
                    codes);
  }
  const PvpDeath death = record_pvp_death(*store, entity);
  if (!death.counted) return;
  if (base::DEBUG_MODE)
    base::debug_log("[METER-PVP] player dead: victim={} killer={}", entity,
                    base::debug_form(death.killer));
  const std::optional<std::string> victim = player_name_of(*store, entity);
  post_pvp_death(entity, death);
  if (!victim) return;
  if (death.killer) handle_kill(*store, *death.killer, *victim);
  if (!main) return;
  const KillStreak ended_streak = break_kill_streak(*store);
  if (archive_ended_streak(ended_streak) && base::DEBUG_MODE)
    base::debug_log("[KILLSTREAK] main actor died: streak ended at {} -> archived",
                    ended_streak.count);
}

bool archive_ended_streak(const KillStreak& ended) {
  if (ended.count < 2 || ended.feed.empty()) return false;
  base::post_ui_job(base::ArchiveStreak{ended.count, feed_json(ended.feed)});
  return true;
}

void announce_kill(std::uint32_t streak, const std::string& victim,
                   const std::vector<FeedEntry>& feed) {
  base::post_event("meter-killstreak", {{"streak", streak},
                                        {"tier", streak_tier(streak)},
                                        {"victim", victim},
                                        {"feed", feed_json(feed)}});
  if (streak >= 2) base::post_ui_job(base::PlayStreakVoice{streak});
}

void post_pvp_death(std::uint32_t victim, const PvpDeath& death) {
  base::post_event("meter-pvp-death",
                   {{"victim", victim},
                    {"killer", death.killer ? nlohmann::ordered_json(*death.killer) : nullptr}});
}

void on_entity_alive(std::uint32_t entity) {
  MeterStore* store = meter_engine_store();
  if (!store) return;
  if (store->with_state([&](const CombatState& s) { return s.main_actor_id == entity; }))
    MAIN_DEAD_LATCH = false;
  clear_dead_mark(*store, entity);
}

} // namespace qnvx::meter
