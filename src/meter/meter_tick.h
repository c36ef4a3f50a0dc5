// meter_tick.h - the meter tick loop: every 100 ms the time-based parts of the meter, and the
// display data for the pages through the event channel.
//
// One tick, in this order:
//   1. the one-minute test: an armed test voided after 300 s without a hit; its state
//      posted as "meter-minute-state" when it changes (never for the countdown alone)
//   2. every 30 s, in debug mode, the hit-point and audit diagnostics
//   3. finished PvP fights filed in the PvP history
//   4. a PvP wrap-up job posted once after 10 s without PvP activity, and again only after
//      the PvP side has been cleared
//   5. "pvp-snapshot" when the list's fingerprint changes, and at least once a second while
//      it is not empty; an empty list once, when it becomes empty
//   6. "meter-snapshot" when the snapshot's total damage differs from the last posted one;
//      after a reset or a cleared page the next snapshot with damage is posted whatever its
//      total
// An exception anywhere in a tick is written to the crash log (one block per 30 s at most,
// with the count of those left out) and the loop goes on with the next tick.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meter/pvp.h"
#include "platform/stop.h"

namespace qnvx::meter {

struct MeterEngine;

inline constexpr std::chrono::milliseconds kTickInterval{100};
inline constexpr std::uint64_t kPvpIdleWrapUpMs = 10'000;

// What the loop keeps from tick to tick; timers hold the monotonic ms they last restarted.
struct TickState {
  std::string last_minute_state = "idle";
  std::uint64_t beat_ms = 0;    // the 1-second beat of a non-empty PvP list
  std::uint64_t pvp_log_ms = 0; // the 5-second throttle of "[PVP-EMIT]"
  std::uint64_t stat_ms = 0;    // the 30-second diagnostics
  bool wrap_up_posted = false;  // a wrap-up was asked for and the PvP side is not clear yet
  std::optional<std::uint64_t> last_pvp_hash; // of the last posted list
  std::uint64_t last_total = 0; // of the last posted snapshot; 0 until one in this fight
  std::optional<std::size_t> last_row_count;      // at the last "[METER-LIST]" line
  std::uint64_t fight_generation = 0;             // the engine's, as the last tick saw it
  std::optional<std::uint64_t> failure_report_ms; // the last crash block of a failed tick
  std::uint64_t unreported_failures = 0;          // failures since, left out of the log
};

// The state of a loop that starts now.
TickState new_tick_state(const MeterEngine& engine);
// One tick's work (the loop's sleep and stop test excepted).
void run_tick(MeterEngine& engine, TickState& state);
// Whether the tick posts a PvP list with this fingerprint; restarts the beat and the
// "[PVP-EMIT]" throttle when their time has come.
bool pvp_list_due(TickState& state, std::size_t entry_count, std::uint64_t hash,
                  std::uint64_t now_ms);
// SipHash-1-3 with zero keys over the count, then per entry its id, hit points, damage taken
// and dealt, buff count and first four buffs (code and remaining time); little-endian.
std::uint64_t hash_pvp_list(const std::vector<PvpPlayerEntry>& entries);

// Runs a tick every 100 ms (sleeping on platform::clock()) until the engine stops running or
// `stop` is requested; the engine outlives the loop (MeterEngine::tick).
void meter_tick_loop(MeterEngine& engine, platform::Stop stop);

} // namespace qnvx::meter
