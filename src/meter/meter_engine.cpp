#include "meter/meter_engine.h"

#include <algorithm>
#include <string_view>

#include "base/config_dir.h"
#include "base/debug_log.h"
#include "capture/capture_health.h"
#include "history/history_store.h"
#include "meter/combat_state.h"
#include "meter/fight_reset.h"
#include "platform/services.h"

namespace qnvx::meter {
namespace {

constexpr std::string_view kPvpBuildTag = "pvp25-2026-11-20";

struct PendingFilters {
  bool boss_only = false;
  bool my_muzhuang_only = false;
  bool hide_unknown = false;
  bool pvp_mode_on = false;
  std::uint64_t max_player_count = kDefaultMaxPlayerCount;
};

// What the main page pushed before the engine existed; read once, when it is published.
struct PendingSettings {
  std::optional<PendingFilters> filters;
  std::optional<bool> possible_boss;
  std::optional<bool> no_auto_reset;
  std::optional<bool> party_only;
};

} // namespace

// The meter service's state; the program's lasts as long as the process.
struct MeterService {
  // PENDING_MUTEX: held across a setter's choice between parking and writing, and across
  // init's reading of the parked values and its publication of the engine.
  std::mutex pending_mutex;
  PendingSettings pending;
  std::atomic<MeterEngine*> engine{nullptr}; // METER_ENGINE
  // What init_meter_engine built, kept with the service: every thread reaches the engine
  // through the plain pointer.
  std::shared_ptr<MeterEngine> built;

  std::mutex focus_mutex;
  std::optional<std::uint32_t> focus_actor;

  std::atomic<bool> last_diag_degraded{false};
  capture::DegradedSuppression diag_suppression;
};

namespace {

// Never freed: the program's threads reach it until the process ends.
std::atomic<MeterService*> SERVICE{new MeterService()};

MeterService& service() {
  return *SERVICE.load();
}

std::uint64_t clamp_player_count(std::uint64_t count) {
  return std::clamp<std::uint64_t>(count, kFewestShownRows, kMostShownRows);
}

// How the identification treats the fight: "no longer" or "still" cleared.
std::string_view auto_reset_word(bool no_auto_reset) {
  return no_auto_reset ? "不再" : "照旧";
}

void write_filters(MeterStore& store, const PendingFilters& filters) {
  store.with_state([&](CombatState& s) {
    s.boss_only = filters.boss_only;
    s.my_muzhuang_only = filters.my_muzhuang_only;
    s.hide_unknown = filters.hide_unknown;
    s.pvp_mode_on = filters.pvp_mode_on;
    s.max_player_count = clamp_player_count(filters.max_player_count);
  });
}

void write_no_auto_reset(MeterStore& store, bool on) {
  store.with_state([&](CombatState& s) { s.no_auto_reset = on; });
}

void write_party_only(MeterStore& store, bool on) {
  store.with_state([&](CombatState& s) { s.party_only = on; });
}

// Writes a setting into the published engine's store, or parks it while there is none.
template <class Write, class Park> void write_or_park(Write write, Park park) {
  MeterService& meter = service();
  std::lock_guard lock(meter.pending_mutex);
  if (MeterEngine* engine = meter.engine.load()) {
    write(*engine->store);
  } else {
    park(meter.pending);
  }
}

void apply_pending(MeterStore& store, const PendingSettings& pending) {
  const bool debug = base::DEBUG_MODE;
  if (const auto& f = pending.filters) {
    write_filters(store, *f);
    if (debug)
      base::debug_log("[METER] pending filters applied on init: boss_only={} my_muzhuang_only={} "
                      "hide_unknown={} pvp_mode_on={} max_player_count={}",
                      f->boss_only, f->my_muzhuang_only, f->hide_unknown, f->pvp_mode_on,
                      f->max_player_count);
  }
  if (pending.possible_boss) apply_show_possible_boss(store, *pending.possible_boss);
  if (pending.no_auto_reset) {
    write_no_auto_reset(store, *pending.no_auto_reset);
    if (debug)
      base::debug_log("[METER] pending no_auto_reset applied on init: {} (认主将{}清空水表)",
                      *pending.no_auto_reset, auto_reset_word(*pending.no_auto_reset));
  } else if (debug) {
    base::debug_log_str("[METER] no_auto_reset not pushed by frontend on init -> default false "
                        "(认主照旧清空)");
  }
  if (pending.party_only) {
    write_party_only(store, *pending.party_only);
    if (debug)
      base::debug_log("[METER] pending party_only applied on init: {}", *pending.party_only);
  }
}

std::shared_ptr<history::HistoryStore> history_store_in(std::string_view folder) {
  auto store = std::make_shared<history::HistoryStore>();
  if (auto roaming = platform::paths().roaming_app_data()) {
    history::set_history_dir(*store, *roaming / base::kDataFolderName / folder);
    history::load_history(*store);
  }
  return store;
}

} // namespace

std::shared_ptr<MeterEngine> new_meter_engine(std::shared_ptr<MeterStore> store) {
  auto engine = std::make_shared<MeterEngine>();
  engine->store = std::move(store);
  engine->pve_history_store = history_store_in("meter-history");
  engine->pvp_history_store = history_store_in("meter-pvp-history");
  return engine;
}

MeterEngine* meter_engine() {
  return service().engine.load();
}

void init_meter_engine() {
  std::shared_ptr<MeterEngine> engine = new_meter_engine(new_meter_store());
  MeterService& meter = service();
  std::lock_guard lock(meter.pending_mutex);
  if (meter.engine.load()) return;
  apply_pending(*engine->store, meter.pending);
  meter.built = std::move(engine);
  meter.engine.store(meter.built.get());
}

ScopedMeterEngine::ScopedMeterEngine(std::shared_ptr<MeterEngine> engine)
    : engine_(std::move(engine)), service_(std::make_unique<MeterService>()) {
  service_->engine = engine_.get();
  previous_ = SERVICE.exchange(service_.get());
}

ScopedMeterEngine::~ScopedMeterEngine() {
  SERVICE.store(previous_);
}

MeterStore& meter_store(MeterEngine& engine) {
  return *engine.store;
}
MeterStore* meter_engine_store() {
  MeterEngine* engine = meter_engine();
  return engine ? engine->store.get() : nullptr;
}

void set_meter_filters(bool boss_only, bool my_muzhuang_only, bool hide_unknown, bool pvp_mode_on,
                       std::uint64_t max_player_count) {
  const PendingFilters stored{boss_only, my_muzhuang_only, hide_unknown, false,
                              clamp_player_count(max_player_count)};
  if (pvp_mode_on && base::DEBUG_MODE)
    base::debug_log("[METER-PVP] 忽略前端 pvp_mode_on={} → 恒 {}（该开关已废弃；PVP "
                    "数据独立记录，打玩家的伤害不进普通水表）",
                    true, false);
  write_or_park([&](MeterStore& store) { write_filters(store, stored); },
                [&](PendingSettings& p) { p.filters = stored; });
  base::debug_log("[METER] filters set: boss_only={} my_muzhuang_only={} hide_unknown={} "
                  "pvp_mode_on={} max_player_count={} pvp_build={}",
                  stored.boss_only, stored.my_muzhuang_only, stored.hide_unknown,
                  stored.pvp_mode_on, stored.max_player_count, kPvpBuildTag);
}

void set_show_possible_boss(bool on) {
  write_or_park([&](MeterStore& store) { apply_show_possible_boss(store, on); },
                [&](PendingSettings& p) { p.possible_boss = on; });
  if (base::DEBUG_MODE) base::debug_log("[METER] possible_boss config set: {}", on);
}

void set_no_auto_reset(bool on) {
  write_or_park([&](MeterStore& store) { write_no_auto_reset(store, on); },
                [&](PendingSettings& p) { p.no_auto_reset = on; });
  if (base::DEBUG_MODE)
    base::debug_log("[METER] no_auto_reset config set: {} (认主将{}清空水表)", on,
                    auto_reset_word(on));
}

void set_party_only(bool on) {
  const bool debug = base::DEBUG_MODE;
  if (on && debug)
    base::debug_log("[METER-PARTY] party_only={} 被忽略 → 恒定 {}（「只看队友」已永久关闭, "
                    "2026-10-17 用户拍板）",
                    true, false);
  write_or_park([](MeterStore& store) { write_party_only(store, false); },
                [](PendingSettings& p) { p.party_only = false; });
  if (debug) base::debug_log("[METER] party_only config set: {}", false);
}

void apply_meter_filters(bool boss_only, bool my_muzhuang_only, bool hide_unknown,
                         std::optional<bool> pvp_mode_on,
                         std::optional<std::uint64_t> max_player_count,
                         std::optional<bool> show_possible_boss, std::optional<bool> no_auto_reset,
                         std::optional<bool> party_only) {
  set_meter_filters(boss_only, my_muzhuang_only, hide_unknown, pvp_mode_on.value_or(false),
                    max_player_count.value_or(kDefaultMaxPlayerCount));
  if (show_possible_boss) set_show_possible_boss(*show_possible_boss);
  if (no_auto_reset) set_no_auto_reset(*no_auto_reset);
  if (party_only) set_party_only(*party_only);
}

bool set_focus_actor(std::optional<std::uint32_t> actor) {
  MeterService& meter = service();
  std::lock_guard lock(meter.focus_mutex);
  if (meter.focus_actor == actor) return false;
  meter.focus_actor = actor;
  return true;
}

std::optional<std::uint32_t> current_focus_actor() {
  MeterService& meter = service();
  std::lock_guard lock(meter.focus_mutex);
  return meter.focus_actor;
}

bool diag_degraded_changed(bool degraded) {
  // One swap, so two checks that overlap announce one flip once.
  return service().last_diag_degraded.exchange(degraded) != degraded;
}

capture::DegradedSuppression& diag_suppression() {
  return service().diag_suppression;
}

bool meter_running(const MeterEngine& engine) {
  return engine.running;
}

std::uint64_t damage_records_seen(const MeterEngine& engine) {
  return engine.store->records_seen;
}

std::vector<AetherObservation> list_aether_records(MeterEngine& engine) {
  return list_aether_records(*engine.store);
}

} // namespace qnvx::meter
