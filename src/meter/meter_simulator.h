// meter_simulator.h - the simulators that feed the combat store without the game, switched
// on by environment variables and started with the meter.
#pragma once

#include <atomic>
#include <memory>

namespace qnvx::meter {

class MeterStore;

// Set while the replay runs; the meter's stop clears it, which ends the replay.
inline std::atomic<bool> METER_SIM_RUNNING{false};
// Set while the PvP injection runs; the meter's stop clears it.
inline std::atomic<bool> PVP_SIM_RUNNING{false};

// Each starts its threads only when its switch is set. The simulators are not built yet, so
// neither starts anything.
void start_meter_simulator(const std::shared_ptr<MeterStore>& store);
void spawn_pvp_sim_injection(const std::shared_ptr<MeterStore>& store);

} // namespace qnvx::meter
