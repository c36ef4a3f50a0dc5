// aether.h - the user's aether energy: observations wait as pending until an identification
// names the character, then stay per character name.
//
// The game's aether messages do not say whose character they describe, so each observation
// is merged into one pending record (a present value replaces the earlier one, and the age
// starts again). The next identification binds it to the identified name unless it is more
// than kPendingAetherMaxAgeMs old; a view that finds it that stale gives it to the current
// owner instead. At most 64 names keep records; the 65th drops the name written longest ago.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/character_archive.h"

namespace qnvx::meter {

class MeterStore;
struct CombatState;

inline constexpr std::uint64_t kPendingAetherMaxAgeMs = 12'000;

// The latest aether values of one character.
struct AetherRecord {
  std::uint64_t updated_ms = 0; // wall-clock Unix ms of the last change
  std::uint32_t base = 0;
  std::uint32_t bonus = 0;

  bool operator==(const AetherRecord&) const = default;
};

// The observations received since the last binding to a character.
struct PendingAether {
  std::optional<std::uint32_t> base;
  std::optional<std::uint32_t> bonus;
  std::uint64_t received_ms = 0;
  std::optional<std::string> owner_at_stash; // kept for its debug line only
};

// The character archive's record of one character's aether values; the aether view gives the
// same.
using history::AetherObservation;

// Merges one decoded observation into the pending record.
void stash_aether_packet(MeterStore& store, bool base_present, std::uint32_t base,
                         bool bonus_present, std::uint32_t bonus);
// Inside the lock, after an identification of `name`: binds the pending record to the name's
// record, or drops it when it is too old. Nothing without a pending record.
void bind_pending_aether(CombatState& state, const std::string& name, std::uint64_t now_ms);
// The owner's record, after a stale pending record fell back to the owner; none while no owner
// is known or the owner has no record.
std::optional<AetherObservation> aether_view(MeterStore& store);
// Every character's aether values, oldest name first; taken under the lock.
std::vector<AetherObservation> list_aether_records(MeterStore& store);

} // namespace qnvx::meter
