// buff_tracker.h - timed buff records turned into activity intervals, learned full durations,
// the server clock's offset and the overlapping layers.
//
// The game's duration field is the full duration on a fresh application, but on later
// records it may be the time remaining, a counter that grows with the time elapsed, or
// nonsense. The tracker tells these apart with what it learned of each (target, caster,
// skill) key: the base duration, the previous raw value, the layer samples and the known
// full durations of the skill code, which it keeps in buff-durations.json (buff_durations.h).
// Its tables are bounded per key (1,024 intervals, 20 layers) and in keys (kBuffKeyLimit,
// the oldest first seen goes, with the known durations of its skill code).
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "meter/buffs.h"

namespace qnvx::meter {

class MeterStore;
struct CombatState;

// One buff record of the game.
struct BuffRecord {
  std::uint32_t target_id = 0;
  std::uint32_t actor_id = 0;
  std::uint32_t skill_code = 0;
  std::uint64_t raw_ms = 0;                      // the duration field
  bool fresh = false;                            // a new application
  std::optional<std::uint64_t> server_expiry_ms; // server clock, Unix ms
};

// Folds the record into the key's interval, layers and learned values (writing
// buff-durations.json when a duration is learned) under one hold of the store's lock, and
// answers the key's state afterwards (never permanent).
BuffEvent track_buff_interval(MeterStore& store, const BuffRecord& record);

// The known duration that a raw value stands for: the value itself when known, else the
// nearest within max(2.5 %, 150 ms) of a known one (ties: the first in the set's order).
std::optional<std::uint64_t> nearest_known_duration(const std::set<std::uint64_t>& known,
                                                    std::uint64_t raw_ms);
// The layer samples of the key still running at `now_ms`, at least 1.
std::uint32_t count_live_layers(const CombatState& state, const BuffKey& key, std::uint64_t now_ms);

// a - b as a signed number, saturating at the limits of 64 bits.
std::int64_t signed_difference(std::uint64_t a, std::uint64_t b);

} // namespace qnvx::meter
