// meter_engine.h - the meter service: its one engine, the filter settings the main page
// pushes, and the actor whose skills the skill window shows.
//
// init_meter_engine builds the engine (the combat store and the PvE and PvP history stores)
// and publishes it in METER_ENGINE, which is empty until then and never cleared; callers
// test it first. Before the engine exists the setters park their values; init applies the
// parked values in the same critical section in which it publishes the engine, so a push
// made while the engine is being built is never lost. Afterwards the setters write the
// combat state, under the store's lock. pvp_mode_on and party_only are always stored false.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "meter/aether.h"

namespace qnvx::history {
struct HistoryStore;
}

namespace qnvx::meter {

class MeterStore;

struct MeterEngine : std::enable_shared_from_this<MeterEngine> {
  std::shared_ptr<MeterStore> store;
  std::shared_ptr<history::HistoryStore> pve_history_store;
  std::shared_ptr<history::HistoryStore> pvp_history_store;
  std::atomic<bool> running{false};
  // The stop source of the running tick loop: a stop, or a start after a stop, stops the
  // earlier loop without waiting for it.
  std::mutex tick_mutex;
  std::optional<std::stop_source> tick_stop;
  // Moves on at every reset and every cleared page, so that the tick posts its next
  // snapshot whatever its total. The tick's post of a snapshot and a clear of the pages both
  // hold post_mutex, so a snapshot computed before a clear never arrives after it.
  std::atomic<std::uint64_t> fight_generation{0};
  std::mutex post_mutex;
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

// The job and server of the player's character, after its identity message.
void on_main_actor_profile(std::uint32_t actor_id, bool job_present, std::uint8_t job,
                           std::uint16_t server_id);

// FOCUS_ACTOR. True when the stored actor changed.
bool set_focus_actor(std::optional<std::uint32_t> actor);
std::optional<std::uint32_t> current_focus_actor();

// Whether the meter service runs.
bool meter_running(const MeterEngine& engine);
// The combat store's count of the damage records handed to it, read without a lock.
std::uint64_t damage_records_seen(const MeterEngine& engine);
// The aether observations held by the engine's combat store.
std::vector<AetherObservation> list_aether_records(MeterEngine& engine);

} // namespace qnvx::meter
