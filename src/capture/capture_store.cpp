#include "capture/capture_store.h"

#include "app/debug_form.h"
#include "app/debug_log.h"

namespace qnvx::capture {
namespace {

std::mutex cell_mutex;
std::shared_ptr<CaptureStore>& cell() {
  static std::shared_ptr<CaptureStore> store;
  return store;
}

} // namespace

std::shared_ptr<CaptureStore> new_capture_store() {
  return std::make_shared<CaptureStore>();
}

std::shared_ptr<CaptureStore> new_shadow_store() {
  auto store = std::make_shared<CaptureStore>();
  store->shadow = true;
  return store;
}

std::shared_ptr<CaptureStore> capture_store() {
  std::lock_guard lock(cell_mutex);
  return cell();
}

std::shared_ptr<CaptureStore> obtain_capture_store() {
  std::lock_guard lock(cell_mutex);
  if (!cell()) cell() = new_capture_store();
  return cell();
}

std::optional<std::uint64_t> capture_main_actor_generation() {
  const auto store = capture_store();
  if (!store) return std::nullopt;
  std::lock_guard lock(store->main_actor_mutex);
  return store->generation;
}

bool capture_sync_inferred_main(std::uint32_t actor_id, const std::string& name,
                                std::optional<std::uint32_t> expected_previous,
                                std::uint64_t expected_generation, std::string_view source) {
  const auto store = capture_store();
  if (!store) return false;
  std::lock_guard lock(store->main_actor_mutex);
  if (store->generation != expected_generation ||
      (store->main_actor_id && store->main_actor_id != expected_previous)) {
    if (app::DEBUG_MODE)
      app::debug_log("[STORE] inferred-main sync SKIPPED (src={}, want={} cur={} expected_prev={} "
                     "gen={} expected_gen={})",
                     source, actor_id, app::debug_form(store->main_actor_id),
                     app::debug_form(expected_previous), store->generation, expected_generation);
    return false;
  }
  if (!name.empty())
    store->main_name = name;
  else if (!store->main_name)
    store->main_name = fmt::format("player-{}", actor_id);
  const auto previous = store->main_actor_id;
  store->main_actor_id = actor_id;
  store->confirmed = false;
  if (app::DEBUG_MODE)
    app::debug_log("[STORE] inferred-main sync: main {} -> {} (src={}, name={}, gen={}, no reset)",
                   app::debug_form(previous), actor_id, source, app::debug_form(store->main_name),
                   store->generation);
  return true;
}

} // namespace qnvx::capture
