// pvp.h - the records of the store's PvP side: opponents being fought, finished fights, the
// scoreboard and the kill feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "meter/snapshot_records.h"

namespace qnvx::meter {

// Attacker id -> skill key -> figures of that attacker's hits.
using HitsByActor =
    std::unordered_map<std::uint32_t, std::unordered_map<std::uint32_t, SkillStats>>;

// One opponent of the main actor while the fight runs.
struct PvpOpponent {
  HitsByActor statistics;
  double first_hit_s = 0; // Unix seconds
  double last_hit_s = 0;
};

// A fight that ended with the opponent's death, waiting for the PvP history.
struct PvpFight {
  std::optional<std::string> name;
  std::optional<std::string> job; // class key
  HitsByActor statistics;
  double first_hit_s = 0;
  double last_hit_s = 0;
  std::uint64_t created_at_ms = 0;
  std::uint32_t opponent_id = 0;
  bool killer_is_me = false;
};

// One player's line of the PvP scoreboard.
struct PvpScoreLine {
  std::uint32_t kills = 0;
  std::uint32_t assists = 0;
  std::uint64_t damage = 0;
  std::uint32_t deaths = 0;

  bool operator==(const PvpScoreLine&) const = default;
};

// One kill of the kill feed.
struct FeedEntry {
  std::optional<std::string> killer;
  std::string victim;
  std::uint64_t at_secs = 0; // Unix seconds, fraction dropped

  bool operator==(const FeedEntry&) const = default;
};

} // namespace qnvx::meter
