// meter_simulator.h - the simulators that feed the combat store without the game, switched
// on by environment variables and started with the meter.
//
//   QNVX_METER_SIM          any value: on (read once per process); the value is the replay
//                           speed (replay_speed, read at every replay start)
//   QNVX_METER_SIM_DATASET  the replay dataset's path; unset: the built-in fight
//                           (data/sim/replay.jsonl, compiled in)
//   QNVX_METER_SIM_PING     exactly "1": the ping feeder runs beside the replay
//   QNVX_METER_SIM_SWITCH   exactly "1": one main-actor switch halfway through the replay
//                           (read once per process)
//   QNVX_METER_SIM_KS       exactly "1": the kill-streak demo runs beside the replay: three
//                           kills by the simulated character 8 s apart, then the streak ends
//   QNVX_METER_SIM_BERSERK  exactly "1": the buff and PvP demo also switches a permanent buff
//                           of 6125 on and off
//   QNVX_PVP_SIM            exactly "1" or "-1": the PvP injection (read once per process)
//
// start_meter_simulator gives the store the simulated identity (entity 6125, job 5, server
// 1001, combat power 428763), registers the built-in target map's mob codes
// (data/sim/target_mobs.json) and starts the ping feeder and the replay on threads that the
// engine's MeterSimulator owns, with the buff and PvP demo (40 rounds 4 s apart while the replay
// runs: buffs on 6125 and its target, three demo players fighting each other and the target,
// one of them killed) and the kill-streak demo when asked. The replay hands each dataset
// line to the damage intake as a hit of 6125, at the line's time from the first line divided by the
// speed, and ends at the dataset's end, at the meter's stop or at the next start. Every
// "[METER-SIM]" line is a debug line, except that a thread that cannot be started is reported in
// every mode; the meter then runs without it. Each simulator reads QNVX_METER_SIM and
// QNVX_METER_SIM_SWITCH at its first start; meter_simulator_switched_on reads the first once per
// process (until forget_meter_simulator_switch).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace qnvx::meter {

class MeterStore;
struct MeterEngine;

inline constexpr std::uint32_t kSimMainActorId = 6125;

// The simulator of one engine (MeterEngine::simulator): its flags and its threads. Going away
// stops its threads and waits for them; their sleeps on platform::clock() end at the stop.
struct MeterSimulator {
  MeterSimulator() = default;
  MeterSimulator(const MeterSimulator&) = delete;
  MeterSimulator& operator=(const MeterSimulator&) = delete;

  // METER_SIM_RUNNING: set while the replay runs; the meter's stop clears it, which ends the
  // replay.
  std::atomic<bool> running{false};
  // PVP_SIM_RUNNING: set while the PvP injection runs; the meter's stop clears it.
  std::atomic<bool> pvp_running{false};
  // REPLAY_GENERATION: moves on at every start, so that an older replay still awake ends.
  std::atomic<std::uint64_t> generation{0};
  // QNVX_METER_SIM, QNVX_METER_SIM_SWITCH and QNVX_PVP_SIM, read at the first start.
  std::optional<bool> switched_on;
  std::optional<bool> actor_switch;
  std::optional<bool> pvp_switch;

  // Held by a start and a stop; declared last, so the threads go first.
  std::mutex threads_mutex;
  platform::StoppableThread ping;
  platform::StoppableThread replay;
  platform::StoppableThread buff_pvp_demo;
  platform::StoppableThread killstreak_demo;
  platform::StoppableThread pvp_injection;
};

// One line of the replay dataset: a JSON object with these keys ("specials" optional, other
// keys ignored).
struct SimEvent {
  double ts = 0; // seconds
  std::uint32_t target_id = 0;
  std::uint32_t skill_code = 0;
  std::uint32_t ori_skill_code = 0;
  std::uint64_t damage = 0;
  std::uint32_t multi_hit_count = 0;
  std::uint64_t multi_hit_damage = 0;
  std::vector<std::string> specials;
};

// Whether QNVX_METER_SIM is set, read on the first call.
bool meter_simulator_switched_on();
// Forgets that read, as at the start of the process: for a test that runs the program under
// an environment of its own.
void forget_meter_simulator_switch();

// The speed of a QNVX_METER_SIM value: its magnitude as a decimal number ("inf" and numbers
// too large for a double are infinite: no waits); text that is no number, and magnitudes
// below 0.01 or not a number, give 1.0.
double replay_speed_of(std::string_view text);
// The speed of QNVX_METER_SIM; none while it is unset.
std::optional<double> replay_speed();

// The dataset's lines in time order (equal times keep the file's order), without blank and
// unreadable lines and without hits on 6125; empty when the dataset cannot be read.
std::vector<SimEvent> load_replay_dataset();

// Starts the engine's simulator when QNVX_METER_SIM is set and no replay runs; a replay or
// ping feeder left from an earlier start is stopped and waited for first.
void start_meter_simulator(MeterEngine& engine);
// The meter's stop: clears both flags and asks the threads to stop, without waiting.
void stop_meter_simulator(MeterEngine& engine);
// Whether the engine's replay runs (METER_SIM_RUNNING).
bool meter_simulator_running(const MeterEngine& engine);
// Starts the PvP injection when QNVX_PVP_SIM is exactly "1" or "-1" and none runs: one
// simulated fight against three players, one of whom dies, then silence until the meter
// wraps the fight up.
void spawn_pvp_sim_injection(MeterEngine& engine);

} // namespace qnvx::meter
