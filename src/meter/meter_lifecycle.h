// meter_lifecycle.h - starting, stopping and resetting the meter, filing finished fights in
// the history, and the meter's answer to a change of the user's character.
//
//   start_meter           clears the fight and starts the 100-ms tick loop; a second start
//                         while running does nothing; when the loop's thread cannot be
//                         made, the meter is stopped again and the reason given
//   stop_meter            the tick loop and the replay are asked to stop; nobody waits for
//                         them (the next start, or the engine's end, does)
//   reset_meter           the fight boundary: finished PvP fights filed, the final snapshot
//                         saved to the PvE history ("meter-history-updated" when it holds
//                         damage), the fight cleared, and on request an empty
//                         "meter-snapshot" so every page clears
//   flush_pvp_records     finished PvP fights into the PvP history
//   finish_pvp_session    the wrap-up after PvP went idle: the PvP side cleared, an empty
//                         "pvp-snapshot" and "pvp-history-updated"
//   emit_empty_snapshot   a "meter-snapshot" with the identity and no fight
//   on_main_actor_changed the fight saved under the previous character, cleared, then shown
//                         empty under the new one, then "dps-main-actor-detected"
// All run on the caller's thread, in either state; only start_meter reports a failure. Every
// event goes out through the event channel. None holds the store's lock across another call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/status.h"

namespace qnvx::meter {

struct MeterEngine;

Status start_meter(MeterEngine& engine);
void stop_meter(MeterEngine& engine);
void reset_meter(MeterEngine& engine, bool emit_empty);
void flush_pvp_records(MeterEngine& engine);
void finish_pvp_session(MeterEngine& engine, std::uint64_t idle_ms);
void emit_empty_snapshot(MeterEngine& engine);
void on_main_actor_changed(MeterEngine& engine, std::uint32_t actor_id, const std::string& name,
                           bool previous_known, std::uint32_t previous_id,
                           const std::optional<std::string>& previous_name);

} // namespace qnvx::meter
