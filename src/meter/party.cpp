#include "meter/party.h"

#include "capture/name_key.h"
#include "meter/combat_state.h"

namespace qnvx::meter {

const RosterEntry* roster_lookup_name(const CombatState& state, std::string_view name) {
  if (name.empty()) return nullptr;
  auto found = state.party_roster.find(capture::normalize_name_key(name));
  return found == state.party_roster.end() ? nullptr : &found->second;
}

bool is_party_member(const CombatState& state, std::uint32_t entity) {
  // A roster of one is the user alone.
  if (state.main_actor_id == entity || state.party_roster.size() <= 1) return false;
  const std::string* name = state.named_players.find(entity);
  return name && roster_lookup_name(state, *name);
}

// The binding rules are not built yet: open names stay open.
void bind_roster_actors(CombatState&) {}

} // namespace qnvx::meter
