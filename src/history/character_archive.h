// character_archive.h - the archive of the player's characters as the rest of the program
// reaches it.
#pragma once

#include <vector>

#include "meter/meter_engine.h"

namespace qnvx::history {

struct CharacterArchive;

// CHARACTER_ARCHIVE: created (and its file loaded) on first use.
CharacterArchive& character_archive();
void merge_aether_observations(CharacterArchive& archive,
                               const std::vector<meter::AetherObservation>& observations);
// Writes character_history.json when the archive has changed.
void flush_character_archive(CharacterArchive& archive);

} // namespace qnvx::history
