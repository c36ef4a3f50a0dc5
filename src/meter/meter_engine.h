// meter_engine.h - the meter service as the rest of the program reaches it.
//
// METER_ENGINE is empty until init_meter_engine has run; every caller tests it first and
// skips its call while it is empty. Until the meter service is built the engine holds only
// its combat store and never runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/aether.h"

namespace qnvx::meter {

struct MeterEngine;
class MeterStore;

// METER_ENGINE: the one meter service; null until init_meter_engine.
MeterEngine* meter_engine();
void init_meter_engine();
void on_main_actor_changed(MeterEngine& engine, std::uint32_t actor_id, const std::string& name,
                           bool previous_known, std::uint32_t previous_id,
                           const std::optional<std::string>& previous_name);
void reset_meter(MeterEngine& engine, bool emit_empty);
void finish_pvp_session(MeterEngine& engine, std::uint64_t idle_ms);
// The engine's combat store.
MeterStore& meter_store(MeterEngine& engine);
// An accepted identity message of the player's character, then its job and server.
void on_main_actor_packet(std::uint32_t actor_id, const std::string& name);
void on_main_actor_profile(std::uint32_t actor_id, bool job_present, std::uint8_t job,
                           std::uint16_t server_id);
// Whether the meter service runs.
bool meter_running(const MeterEngine& engine);
// The combat store's count of the damage records handed to it, read without a lock.
std::uint64_t damage_records_seen(const MeterEngine& engine);
// The aether observations held by the engine's combat store.
std::vector<AetherObservation> list_aether_records(MeterEngine& engine);

} // namespace qnvx::meter
