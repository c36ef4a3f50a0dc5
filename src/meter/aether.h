// aether.h - the user's aether energy: observations wait as pending until an identification
// names the character, then stay per character name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qnvx::meter {

class MeterStore;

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

// One character's aether values as the character archive takes them.
struct AetherObservation {
  std::string name;
  std::uint32_t base = 0;
  std::uint32_t bonus = 0;
  std::uint64_t updated_ms = 0;

  bool operator==(const AetherObservation&) const = default;
};

// Merges one decoded observation into the pending record.
void stash_aether_packet(MeterStore& store, bool base_present, std::uint32_t base,
                         bool bonus_present, std::uint32_t bonus);
// Every character's aether values, oldest name first; taken under the lock.
std::vector<AetherObservation> list_aether_records(MeterStore& store);

} // namespace qnvx::meter
