#include "capture/capture_store.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/json_writer.h"
#include "base/ui_jobs.h"
#include "capture/shadow_stats.h"

namespace qnvx::capture {
namespace {

constexpr std::string_view kPlaceholderPrefix = "player-";
// As views, so that a hit's test measures no text.
constexpr std::array<std::string_view, 2> kDirections{"BACK", "FRONT"};

std::string placeholder_name(std::uint32_t id) {
  return fmt::format("{}{}", kPlaceholderPrefix, id);
}

std::optional<std::string> name_of(const CaptureStore& store, std::uint32_t id) {
  auto it = store.actor_names.find(id);
  if (it == store.actor_names.end()) return std::nullopt;
  return it->second;
}

void emit_character_identified(std::uint32_t id, const std::string& name) {
  nlohmann::ordered_json payload{{"actorId", id}, {"name", name}};
  base::post_ui_job(base::EmitJson{"character-identified", std::move(payload)});
}

// With the main-actor lock held: counts the hit, and after the eighth the actor with the
// most hits becomes the main actor. Gives the id and name to announce.
std::optional<std::pair<std::uint32_t, std::string>> learn_main_actor(CaptureStore& store,
                                                                      std::uint32_t actor_id) {
  if (store.main_actor_id || store.learn_records >= kLearnRecords) {
    store.learning_over.store(true, std::memory_order_release);
    return std::nullopt;
  }
  ++store.learn_counts[actor_id];
  if (++store.learn_records < kLearnRecords) return std::nullopt;
  const std::uint32_t id = std::ranges::max_element(store.learn_counts, {}, [](const auto& e) {
                             return e.second;
                           })->first;
  const std::optional<std::string> known = name_of(store, id);
  const std::string name = known.value_or(placeholder_name(id));
  if (!known) store.actor_names[id] = name;
  store.main_actor_id = id;
  store.main_name = name;
  store.confirmed = false;
  if (base::DEBUG_MODE)
    base::debug_log("[STORE] auto-learned main actor: id={} name={}", id, base::debug_form(known));
  return std::pair{id, name};
}

std::optional<std::string_view> direction_of(const DamageRecord& record) {
  for (const std::string_view d : kDirections)
    if (std::ranges::find(record.specials, d) != record.specials.end()) return d;
  return std::nullopt;
}

void report_direction(CaptureStore& store, GameEventSink& sink, const DamageRecord& record,
                      std::string_view dir) {
  if (!sink.reports_attack_direction()) {
    if (base::DEBUG_MODE)
      base::debug_log("[STORE] damage dir={} dropped: direction_monitor off", dir);
    return;
  }
  std::lock_guard lock(store.mutex);
  if (store.main_actor_id != record.actor_id) {
    if (base::DEBUG_MODE)
      base::debug_log("[STORE] damage dir={} dropped: actor mismatch (packet={} main={})", dir,
                      record.actor_id, base::debug_form(store.main_actor_id));
    return;
  }
  const std::optional<std::string> target_name = name_of(store, record.target_id);
  if (store.main_name && store.main_name->starts_with(kPlaceholderPrefix))
    if (auto known = name_of(store, record.actor_id)) store.main_name = std::move(known);
  if (base::DEBUG_MODE)
    base::debug_log("[STORE] emit attack-direction: dir={} dmg={} target={}", dir, record.damage,
                    base::debug_form(target_name));
  // Written as text, in ascending key order as every payload built as a JSON value: one for
  // each hit of the main actor from behind or in front.
  std::string payload = fmt::format(
      R"({{"actorId":{},"damage":{},"direction":"{}","skillCode":{},"targetId":{},"targetName":)",
      record.actor_id, record.damage, dir, record.skill_code, record.target_id);
  if (target_name)
    base::json_form::append_string(payload, *target_name);
  else
    payload += "null";
  payload += '}';
  // Posting only enqueues, so it is safe under the lock.
  base::post_event_text("attack-direction", std::move(payload));
}

} // namespace

std::shared_ptr<CaptureStore> new_capture_store() {
  return std::make_shared<CaptureStore>();
}

std::shared_ptr<CaptureStore> new_shadow_store(std::shared_ptr<ShadowStats> stats) {
  return std::make_shared<CaptureStore>(std::move(stats));
}

std::shared_ptr<CaptureStore> running_capture_store() {
  return running<CaptureStore>();
}

void record_damage(CaptureStore& store, GameEventSink& sink, const DamageRecord& record,
                   std::uint64_t wall_ms) {
  if (store.shadow) {
    add_shadow_damage(*store.shadow_stats, record.damage);
    return;
  }
  sink.on_hit(record, wall_ms);
  std::optional<std::pair<std::uint32_t, std::string>> learned;
  if (!store.learning_over.load(std::memory_order_acquire)) {
    std::lock_guard lock(store.mutex);
    learned = learn_main_actor(store, record.actor_id);
  }
  if (learned) emit_character_identified(learned->first, learned->second);
  if (auto dir = direction_of(record)) report_direction(store, sink, record, *dir);
}

void remember_actor_name(CaptureStore& store, std::uint32_t actor_id, std::string name) {
  std::lock_guard lock(store.mutex);
  store.actor_names[actor_id] = std::move(name);
}

void identify_main_actor(CaptureStore& store, std::uint32_t actor_id, const std::string& name) {
  {
    std::lock_guard lock(store.mutex);
    if (base::DEBUG_MODE)
      base::debug_log("[STORE] main actor set: id={} name={} (prev={})", actor_id, name,
                      base::debug_form(store.main_actor_id));
    if (store.main_name && *store.main_name != name) {
      // Another character: nothing the store knew about names belongs to it.
      store.main_actor_id.reset();
      store.confirmed = false;
      store.actor_names.clear();
    }
    store.main_actor_id = actor_id;
    store.main_name = name;
    ++store.generation;
    store.confirmed = true;
    store.actor_names[actor_id] = name;
  }
  emit_character_identified(actor_id, name);
}

bool sync_inferred_main(CaptureStore& store, std::uint32_t actor_id, std::string_view name,
                        std::optional<std::uint32_t> expected_previous,
                        std::uint64_t expected_generation, std::string_view source) {
  std::lock_guard lock(store.mutex);
  if (store.generation != expected_generation ||
      (store.main_actor_id && store.main_actor_id != expected_previous)) {
    if (base::DEBUG_MODE)
      base::debug_log("[STORE] inferred-main sync SKIPPED (src={}, want={} cur={} "
                      "expected_prev={} gen={} expected_gen={})",
                      source, actor_id, base::debug_form(store.main_actor_id),
                      base::debug_form(expected_previous), store.generation, expected_generation);
    return false;
  }
  const std::optional<std::uint32_t> previous = store.main_actor_id;
  if (name.empty()) {
    if (!store.main_name) store.main_name = placeholder_name(actor_id);
  } else {
    store.main_name = std::string(name);
    store.actor_names[actor_id] = std::string(name);
  }
  store.main_actor_id = actor_id;
  store.confirmed = false;
  if (base::DEBUG_MODE)
    base::debug_log(
        "[STORE] inferred-main sync: main {} -> {} (src={}, name={:?}, gen={}, no reset)",
        base::debug_form(previous), actor_id, source, name, store.generation);
  return true;
}

std::uint64_t main_actor_generation(CaptureStore& store) {
  std::lock_guard lock(store.mutex);
  return store.generation;
}

std::optional<MainActor> capture_main_actor() {
  const std::shared_ptr<CaptureStore> store = running_capture_store();
  if (!store) return std::nullopt;
  std::lock_guard lock(store->mutex);
  if (!store->main_actor_id || !store->main_name) return std::nullopt;
  return MainActor{*store->main_actor_id, *store->main_name, store->confirmed};
}

bool capture_sync_inferred_main(std::uint32_t actor_id, std::string_view name,
                                std::optional<std::uint32_t> expected_previous,
                                std::uint64_t expected_generation, std::string_view source) {
  const std::shared_ptr<CaptureStore> store = running_capture_store();
  return store &&
         sync_inferred_main(*store, actor_id, name, expected_previous, expected_generation, source);
}

std::optional<std::uint64_t> capture_main_actor_generation() {
  const std::shared_ptr<CaptureStore> store = running_capture_store();
  if (!store) return std::nullopt;
  return main_actor_generation(*store);
}

} // namespace qnvx::capture
