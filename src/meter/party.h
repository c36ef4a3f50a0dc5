// party.h - the party roster as the store keeps it, and who belongs to the user's party.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qnvx::meter {

struct CombatState;

// One member of the user's party, keyed in the roster by the comparison key of its name.
struct RosterEntry {
  std::string name; // white space trimmed
  std::optional<std::string> class_key;
  std::uint64_t combat_power = 0;

  bool operator==(const RosterEntry&) const = default;
};

// These run inside an operation that holds the store's lock.

// The roster entry of a nickname, compared by its comparison key; none for an empty name.
const RosterEntry* roster_lookup_name(const CombatState& state, std::string_view name);
// Whether a named entity other than the main actor is in a roster of at least two members.
bool is_party_member(const CombatState& state, std::uint32_t entity);
// Gives open roster names to the unnamed players of their class.
void bind_roster_actors(CombatState& state);

} // namespace qnvx::meter
