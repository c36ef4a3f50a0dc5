// meter_engine.h - the meter service: its one engine, the filter settings the main page
// pushes, the actor whose skills the skill window shows and the diagnosis last announced.
//
// init_meter_engine builds the engine (the combat store and the PvE and PvP history stores)
// and publishes it in METER_ENGINE, which is empty until then and never cleared in the
// program; callers test it first. The engine owns the threads it starts (the tick loop, the
// simulator's replay and ping feeder): an engine that goes away stops them and waits for
// them. Before the engine exists the setters park their values; init applies the parked
// values in the same critical section in which it publishes the engine, so a push made
// while the engine is being built is never lost. Afterwards the setters write the combat
// state, under the store's lock. pvp_mode_on and party_only are always stored false.
//
// The service's state (the published engine, the parked values, the focus actor and the
// diagnosis) lives as long as the program; a test gives the service a fresh state for a
// scope with ScopedMeterEngine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "meter/aether.h"
#include "meter/meter_simulator.h"
#include "platform/thread.h"

namespace qnvx::capture {
struct DegradedSuppression;
}
namespace qnvx::history {
struct HistoryStore;
}

namespace qnvx::meter {

class MeterStore;
struct MeterService;

struct MeterEngine {
  std::shared_ptr<MeterStore> store;
  std::shared_ptr<history::HistoryStore> pve_history_store;
  std::shared_ptr<history::HistoryStore> pvp_history_store;
  std::atomic<bool> running{false};
  // Moves on at every reset and every cleared page, so that the tick posts its next
  // snapshot whatever its total. The tick's post of a snapshot and a clear of the pages both
  // hold post_mutex, so a snapshot computed before a clear never arrives after it.
  std::atomic<std::uint64_t> fight_generation{0};
  std::mutex post_mutex;

  // Declared last, so that the threads are stopped and joined before the rest goes.
  MeterSimulator simulator;
  // The tick loop: a stop asks it to stop without waiting for it; a start after a stop stops
  // the earlier loop and waits for it before the new one starts.
  std::mutex tick_mutex;
  platform::StoppableThread tick;
};

// Gives the meter service a fresh state for the life of this object: `engine` (or none)
// published in METER_ENGINE, nothing parked, no focus actor and no degraded diagnosis
// announced; an engine that init_meter_engine builds meanwhile belongs to this object. Puts
// the earlier state back when it goes. For tests: valid only while no thread still uses the
// state it replaces, and while none still uses this one when it is put back (drain the event
// channel and let the engine's own threads go first).
class ScopedMeterEngine {
public:
  explicit ScopedMeterEngine(std::shared_ptr<MeterEngine> engine);
  ~ScopedMeterEngine();
  ScopedMeterEngine(const ScopedMeterEngine&) = delete;
  ScopedMeterEngine& operator=(const ScopedMeterEngine&) = delete;

  MeterEngine& engine() const { return *engine_; }

private:
  std::shared_ptr<MeterEngine> engine_;
  std::unique_ptr<MeterService> service_;
  MeterService* previous_;
};

// An engine around the store, with its history stores in the data folder's "meter-history"
// and "meter-pvp-history" (in memory only without a roaming application-data folder).
std::shared_ptr<MeterEngine> new_meter_engine(std::shared_ptr<MeterStore> store);

// METER_ENGINE: the one meter service; null until init_meter_engine.
MeterEngine* meter_engine();
// The engine's combat store.
MeterStore& meter_store(MeterEngine& engine);
// The combat store of METER_ENGINE; null while there is no engine.
MeterStore* meter_engine_store();
// Builds the engine, applies the parked settings and publishes it; a second call keeps the
// first engine.
void init_meter_engine();

// max_player_count is clamped to 5..20.
void set_meter_filters(bool boss_only, bool my_muzhuang_only, bool hide_unknown, bool pvp_mode_on,
                       std::uint64_t max_player_count);
void set_show_possible_boss(bool on);
void set_no_auto_reset(bool on);
void set_party_only(bool on);
// The page command meter_set_filters: a missing pvp_mode_on is false, a missing count 10,
// and a missing last three leave their settings as they are.
void apply_meter_filters(bool boss_only, bool my_muzhuang_only, bool hide_unknown,
                         std::optional<bool> pvp_mode_on,
                         std::optional<std::uint64_t> max_player_count,
                         std::optional<bool> show_possible_boss, std::optional<bool> no_auto_reset,
                         std::optional<bool> party_only);

// FOCUS_ACTOR. True when the stored actor changed.
bool set_focus_actor(std::optional<std::uint32_t> actor);
std::optional<std::uint32_t> current_focus_actor();

// LAST_DIAG_DEGRADED: stores the degraded state meter_diag_check announces; true when it
// differs from the last one stored (false before the first).
bool diag_degraded_changed(bool degraded);
// DEGRADED_SUPPRESSION: what the diagnosis reads of the damage-records counter to hide a
// degraded capture health (capture_health.h suppress_degraded).
capture::DegradedSuppression& diag_suppression();

// Whether the meter service runs.
bool meter_running(const MeterEngine& engine);
// The combat store's count of the damage records handed to it, read without a lock.
std::uint64_t damage_records_seen(const MeterEngine& engine);
// The aether observations held by the engine's combat store.
std::vector<AetherObservation> list_aether_records(MeterEngine& engine);

} // namespace qnvx::meter
