// character_archive.h - the archive of the player's characters as the rest of the program
// reaches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qnvx::history {

struct CharacterArchive;

// CHARACTER_ARCHIVE: created (and its file loaded) on first use.
CharacterArchive& character_archive();

// A character as an identification (no class, no server) or its profile names it.
struct CharacterIdentity {
  std::string name;
  std::optional<std::string> class_key;
  std::optional<std::uint32_t> server_id;

  bool operator==(const CharacterIdentity&) const = default;
};
// Until the archive is built it keeps the bindings (at most 1,024 since the last take).
void bind_character_identity(CharacterArchive& archive, CharacterIdentity identity);
std::vector<CharacterIdentity> take_character_bindings();

// One character's aether values as the meter observed them.
struct AetherObservation {
  std::string name;
  std::uint32_t base = 0;
  std::uint32_t bonus = 0;
  std::uint64_t updated_ms = 0;

  bool operator==(const AetherObservation&) const = default;
};
void merge_aether_observations(CharacterArchive& archive,
                               const std::vector<AetherObservation>& observations);
// Writes character_history.json when the archive has changed.
void flush_character_archive(CharacterArchive& archive);
// Keeps the main character's combat power until its next identification. Until the archive
// is built it keeps the values (at most 1,024 since the last take).
void stash_pending_power(CharacterArchive& archive, std::uint32_t power);
std::vector<std::uint32_t> take_pending_powers();

} // namespace qnvx::history
