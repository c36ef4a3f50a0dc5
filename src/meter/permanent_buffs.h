// permanent_buffs.h - buffs without a running time, the rage that ends the resource-driven
// ones, and the buff rows the buff window asks for.
//
// A permanent buff lasts from its first record until the game removes the entity's buffs, a
// death of its target or caster or the caster's rage running out (both for resource-driven
// buffs only: short code 1913), the 512-entry limit (the oldest since goes) or the per-fight
// reset. The game's batch removal spares a resource-driven buff during its first ten
// minutes. Every operation takes the store's lock once.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "meter/buffs.h"

namespace qnvx::meter {

class MeterStore;

// The end of a buff that has none.
inline constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// The first four decimal digits of a longer code, else the code.
std::uint32_t buff_short_code(std::uint32_t skill_code);
// The first eight decimal digits of a longer code, else the code.
std::uint32_t buff_eight_digit_form(std::uint32_t skill_code);

// Starts or refreshes the buff; none when the key has timed intervals (it is not permanent).
std::optional<BuffEvent> add_permanent_buff(MeterStore& store, std::uint32_t target,
                                            std::uint32_t actor, std::uint32_t skill_code);
// Ends the permanent buffs that the entity carries or cast, answering the ended ones.
std::vector<BuffEvent> remove_permanent_buffs(MeterStore& store, std::uint32_t entity,
                                              std::uint64_t now_ms);
// Ends the entity's resource-driven permanent buffs (carried or cast).
std::vector<BuffEvent> end_permanent_buffs_on_death(MeterStore& store, std::uint32_t entity,
                                                    std::uint64_t now_ms);

struct RageUpdate {
  enum class Outcome { discarded, unchanged, ended } outcome = Outcome::unchanged;
  std::vector<BuffEvent> ended; // with `ended`: the resource-driven buffs the rage-out ended
};
// A rage reading: out of 0..max (1,000,000 without a positive maximum) it is discarded; the
// second zero in a row after a nonzero rage ends the actor's resource-driven buffs.
RageUpdate update_rage_state(MeterStore& store, std::uint32_t actor, std::int32_t rage,
                             std::optional<std::int32_t> max_rage);

struct BuffRows {
  std::optional<std::uint32_t> main_actor;
  std::uint32_t target = 0; // the main actor's current target, 0 when none
  std::vector<BuffEvent> rows;
};
// The buffs on the main actor and on the current target: the timed ones that run or ended
// less than ten seconds ago, then the permanent ones.
BuffRows buff_snapshot_rows(MeterStore& store);

} // namespace qnvx::meter
