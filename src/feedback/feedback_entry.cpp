#include "feedback/feedback_entry.h"

#include <nlohmann/json.hpp>

#include "app/seams.h"

namespace qnvx::feedback {

void init_sound_settings() {
  app::note_seam("init_sound_settings");
}
void play_streak_voice(std::uint32_t) {
  app::note_seam("play_streak_voice");
}
void archive_streak(std::uint32_t, const nlohmann::ordered_json&) {
  app::note_seam("archive_streak");
}

} // namespace qnvx::feedback
