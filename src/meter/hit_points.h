// hit_points.h - hit points of the entities the game reports, and the boss tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace qnvx::meter {

class MeterStore;
struct CombatState;
struct ReferenceTables;

// Current and maximum hit points (for players: the highest seen).
struct HpRecord {
  std::uint64_t current = 0;
  std::uint64_t maximum = 0;

  bool operator==(const HpRecord&) const = default;
};

// Process-wide counts of the hit-point records, for the meter's statistics line; only grow.
struct HpStatCounters {
  std::atomic<std::uint64_t> write{0};          // stored in the target table
  std::atomic<std::uint64_t> skip_player{0};    // routed to the player path
  std::atomic<std::uint64_t> skip_nonboss{0};   // dropped by boss_only
  std::atomic<std::uint64_t> excluded_total{0}; // possible bosses refused by the exclusions
};
inline HpStatCounters HP_STAT_COUNTERS;

// Records the hit points of an entity. A named entity without a mob code is a player: its
// record goes to the player table, where 0 is a death (a PvP opponent's fight is finished,
// pvp_fights.h) and the first record 1.5 s after it a revival. Any other entity above
// 10,000,000 hit points is a possible boss while possible bosses are shown; with boss_only,
// only bosses are recorded. The first value is the maximum, and a value above it is dropped.
void update_target_hp(MeterStore& store, std::uint32_t entity, std::uint64_t hp);
// Takes current and maximum hit points as the game's authoritative values (no possible boss
// is detected and no value dropped).
void apply_authoritative_hp(MeterStore& store, std::uint32_t entity, std::uint64_t current,
                            std::uint64_t maximum);
// A copy of the hit points of the non-player entities, taken under the lock.
std::unordered_map<std::uint32_t, HpRecord> list_target_hp(MeterStore& store);
// Whether the entity's mob code is a boss, or the entity or its code is a possible boss
// while possible bosses are shown.
bool is_boss_target(MeterStore& store, std::uint32_t entity);
// The same test with the mob code the caller knows (none: the target alone decides).
bool is_boss_code_or_target(MeterStore& store, std::uint32_t target,
                            std::optional<std::uint32_t> mob_code);
// Inside the lock: is_boss_code_or_target's answer.
bool is_boss_code_or_target(const ReferenceTables& reference, const CombatState& state,
                            std::uint32_t target, const std::uint32_t* mob_code);

} // namespace qnvx::meter
