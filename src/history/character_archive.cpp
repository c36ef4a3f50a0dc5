#include "history/character_archive.h"

#include "app/seams.h"

namespace qnvx::history {

struct CharacterArchive {};

CharacterArchive& character_archive() {
  static CharacterArchive archive;
  return archive;
}

void merge_aether_observations(CharacterArchive&, const std::vector<meter::AetherObservation>&) {
  app::note_seam("merge_aether_observations");
}

void flush_character_archive(CharacterArchive&) {
  app::note_seam("flush_character_archive");
}

} // namespace qnvx::history
