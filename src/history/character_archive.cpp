#include "history/character_archive.h"

#include <utility>

#include "base/seam_record.h"
#include "base/seams.h"

namespace qnvx::history {

struct CharacterArchive {};

namespace {

base::SeamRecord<std::uint32_t>& pending_powers() {
  static base::SeamRecord<std::uint32_t> record(1024);
  return record;
}

base::SeamRecord<CharacterIdentity>& bindings() {
  static base::SeamRecord<CharacterIdentity> record(1024);
  return record;
}

} // namespace

CharacterArchive& character_archive() {
  static CharacterArchive archive;
  return archive;
}

void bind_character_identity(CharacterArchive&, CharacterIdentity identity) {
  bindings().add([&] { return std::move(identity); });
}

std::vector<CharacterIdentity> take_character_bindings() {
  return bindings().take();
}

void merge_aether_observations(CharacterArchive&, const std::vector<AetherObservation>&) {
  base::note_seam("merge_aether_observations");
}

void flush_character_archive(CharacterArchive&) {
  base::note_seam("flush_character_archive");
}

void stash_pending_power(CharacterArchive&, std::uint32_t power) {
  pending_powers().add([power] { return power; });
}

std::vector<std::uint32_t> take_pending_powers() {
  return pending_powers().take();
}

} // namespace qnvx::history
