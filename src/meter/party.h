// party.h - the party roster and the binding of roster names to unnamed players.
//
// The decoder delivers the member list of the user's party from time to time; the store keeps
// the members in a roster keyed by the comparison key of their nicknames
// (capture::normalize_name_key). The roster tells who is a teammate (is_party_member) and lets
// the store name players whose name record never came: a roster member whose key matches no
// named player is an open name, and bind_roster_actors gives it to the one unnamed player of
// its class that stands out (main_actor.h, choose_standout). Binding refuses to guess when
// more unnamed players fight than there are open names.
//
// The roster survives the per-fight reset; only a complete roster record empties it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qnvx::meter {

class MeterStore;
struct CombatState;

// The member fields the store keeps as delivered without reading them.
struct MemberDetails {
  std::uint64_t character_id = 0; // its top 16 bits are the member's world id
  std::uint32_t level = 0;
  std::uint32_t gear_score = 0;
  std::uint16_t world_id = 0;
  std::uint8_t slot = 0;

  bool operator==(const MemberDetails&) const = default;
};

// One decoded party member.
struct RosterMember {
  std::string name;
  std::string second_name; // not kept
  std::optional<std::string> class_key;
  std::uint64_t combat_power = 0;
  MemberDetails details;
};

// One member of the user's party as the roster keeps it.
struct RosterEntry {
  std::string name; // white space trimmed
  std::optional<std::string> class_key;
  std::uint64_t combat_power = 0;
  MemberDetails details;

  bool operator==(const RosterEntry&) const = default;
};

// Merges a roster record into the roster (a complete one replaces it), then binds open names.
// An empty member list changes nothing.
void merge_party_roster(MeterStore& store, const std::vector<RosterMember>& members, bool complete,
                        std::int32_t dungeon, const std::string& party);
// The nickname of an entity; none when it has none.
std::optional<std::string> player_name_of(MeterStore& store, std::uint32_t id);
// A copy of the id -> nickname table, taken under the lock.
std::unordered_map<std::uint32_t, std::string> list_named_players(MeterStore& store);

// Inside the lock. The roster entry of a nickname; none for an empty one.
const RosterEntry* roster_lookup_name(const CombatState& state, std::string_view name);
// Inside the lock. Whether the entity is a named member of a party of two or more, other than
// the main actor.
bool is_party_member(const CombatState& state, std::uint32_t id);
// Inside the lock. Binds the open roster names to unnamed players of their class, and logs the
// pass's summary unless it repeats the last one.
void bind_roster_actors(CombatState& state);

} // namespace qnvx::meter
