// pvp.h - the records of the store's PvP side: opponents being fought, finished fights, the
// scoreboard and the kill feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// One self-buff of a listed opponent.
struct PvpBuffTimer {
  std::uint32_t code = 0;
  std::uint64_t remain_ms = 0; // the largest value for a permanent buff

  bool operator==(const PvpBuffTimer&) const = default;
};

// One opponent of the live PvP list.
struct PvpPlayerEntry {
  std::uint32_t actor_id = 0;
  std::string name; // the nickname, else "#" and the id
  std::optional<std::string> job;
  std::uint64_t hp = 0;
  std::uint64_t hp_max = 0;
  std::uint64_t taken = 0;     // damage this opponent did to the main actor
  std::uint64_t my_damage = 0; // damage the main actor did to him
  std::vector<PvpBuffTimer> buffs;
  bool current_target = false;

  bool operator==(const PvpPlayerEntry&) const = default;
};

// The payload of "pvp-snapshot".
struct PvpSnapshot {
  std::vector<PvpPlayerEntry> players;
  bool mode = false; // the store's pvp_data_enabled

  bool operator==(const PvpSnapshot&) const = default;
};

constexpr auto json_form_of(std::type_identity<PvpScoreLine>) {
  using namespace base::json_form;
  return record("PvpScoreLine", required("kills", &PvpScoreLine::kills),
                required("assists", &PvpScoreLine::assists),
                required("damage", &PvpScoreLine::damage),
                required("deaths", &PvpScoreLine::deaths));
}

constexpr auto json_form_of(std::type_identity<FeedEntry>) {
  using namespace base::json_form;
  return record("FeedEntry", required("killer", &FeedEntry::killer),
                required("victim", &FeedEntry::victim), required("atSecs", &FeedEntry::at_secs));
}

constexpr auto json_form_of(std::type_identity<PvpBuffTimer>) {
  using namespace base::json_form;
  return record("PvpBuffTimer", required("code", &PvpBuffTimer::code),
                required("remainMs", &PvpBuffTimer::remain_ms));
}

constexpr auto json_form_of(std::type_identity<PvpPlayerEntry>) {
  using namespace base::json_form;
  using P = PvpPlayerEntry;
  return record("PvpPlayerEntry", required("actorId", &P::actor_id), required("name", &P::name),
                required("job", &P::job), required("hp", &P::hp), required("hpMax", &P::hp_max),
                required("taken", &P::taken), required("myDamage", &P::my_damage),
                required("buffs", &P::buffs), required("currentTarget", &P::current_target));
}

constexpr auto json_form_of(std::type_identity<PvpSnapshot>) {
  using namespace base::json_form;
  return record("PvpSnapshot", required("players", &PvpSnapshot::players),
                required("mode", &PvpSnapshot::mode));
}

} // namespace qnvx::meter
