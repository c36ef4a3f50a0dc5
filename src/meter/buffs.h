// buffs.h - the keys and records of the store's buff tables: timed intervals, overlapping
// layers, the rage states of the resource-driven buffs, and the state a change leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>

#include "base/json_form.h"

namespace qnvx::meter {

// Keys every buff table: who carries the buff, who applied it, and which buff.
struct BuffKey {
  std::uint32_t target_id = 0;
  std::uint32_t actor_id = 0;
  std::uint32_t skill_code = 0;

  bool operator==(const BuffKey&) const = default;
};

struct BuffKeyHash {
  std::size_t operator()(const BuffKey& key) const {
    // An odd multiplier spreads the pair over every bit before the skill code joins it.
    const std::uint64_t pair = (std::uint64_t{key.target_id} << 32) | key.actor_id;
    return std::hash<std::uint64_t>{}((pair * 0x9E3779B97F4A7C15ULL) ^ key.skill_code);
  }
};

// One activity interval of a buff, wall-clock Unix milliseconds.
struct BuffInterval {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;

  bool operator==(const BuffInterval&) const = default;
};

// One layer sample: when it was applied and how long it lasts.
struct BuffLayer {
  std::uint64_t applied_ms = 0;
  std::uint64_t duration_ms = 0;

  bool operator==(const BuffLayer&) const = default;
};

// Skill code -> the full durations learned for it, ms, ascending.
using KnownDurations = std::unordered_map<std::uint32_t, std::set<std::uint64_t>>;

// The rage reading of one actor.
struct RageState {
  std::uint8_t zero_count = 0; // saturates at 255
  bool seen_nonzero = false;

  bool operator==(const RageState&) const = default;
};

// The state of one buff after a change, as the pages are told it.
struct BuffEvent {
  std::uint32_t target_id = 0;
  std::uint32_t actor_id = 0;
  std::uint32_t skill_code = 0;
  std::uint64_t last_start_ms = 0; // local, Unix ms
  std::uint64_t last_end_ms = 0;
  bool active = false;
  std::uint32_t stack = 0; // layers held
  bool permanent = false;

  bool operator==(const BuffEvent&) const = default;
};

constexpr auto json_form_of(std::type_identity<BuffEvent>) {
  using namespace base::json_form;
  using B = BuffEvent;
  return record("BuffEvent", required("targetId", &B::target_id), required("actorId", &B::actor_id),
                required("skillCode", &B::skill_code), required("active", &B::active),
                required("lastStartMs", &B::last_start_ms), required("lastEndMs", &B::last_end_ms),
                required("stack", &B::stack), required("permanent", &B::permanent));
}

} // namespace qnvx::meter
