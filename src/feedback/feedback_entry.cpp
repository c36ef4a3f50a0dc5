#include "feedback/feedback_entry.h"

#include <nlohmann/json.hpp>

#include "base/seam_record.h"
#include "base/seams.h"

namespace qnvx::feedback {
namespace {

base::SeamRecord<capture::DamageRecord>& hit_sound_cues() {
  static base::SeamRecord<capture::DamageRecord> record(1024);
  return record;
}

} // namespace

void init_sound_settings() {
  base::note_seam("init_sound_settings");
}
void play_streak_voice(std::uint32_t) {
  base::note_seam("play_streak_voice");
}
void archive_streak(std::uint32_t, const nlohmann::ordered_json&) {
  base::note_seam("archive_streak");
}
void play_hit_sound_cues(const capture::DamageRecord& record) {
  hit_sound_cues().add([&] { return record; });
}
std::vector<capture::DamageRecord> take_hit_sound_cues() {
  return hit_sound_cues().take();
}
std::expected<std::filesystem::path, std::string>
save_report_image(const std::optional<history::TargetInfo>&,
                  const std::vector<history::PlayerOverviewStat>&) {
  base::note_seam("save_report_image");
  return std::unexpected(std::string("report images are not available in this build yet"));
}

} // namespace qnvx::feedback
