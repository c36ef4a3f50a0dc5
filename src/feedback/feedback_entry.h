// feedback_entry.h - what the rest of the program asks of sound cues, kill streaks and report
// images.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "capture/damage_record.h"
#include "history/fight_records.h"

namespace qnvx::feedback {

// Loads sound-settings.json into the cache the sound cues read.
void init_sound_settings();
void play_streak_voice(std::uint32_t kill_count);
// Stores a finished streak of at least 2 kills; a feed that is not a list counts as empty.
void archive_streak(std::uint32_t kill_count, const nlohmann::ordered_json& kill_feed);
// The sound cue of a decoded hit, from its specials ("MISS" or "RESIST" alone for a hit
// without value) and the main actor; called without the capture store's main-actor lock.
// Until the cues are built it keeps the records (at most 1,024 since the last take).
void play_hit_sound_cues(const capture::DamageRecord& record);
std::vector<capture::DamageRecord> take_hit_sound_cues();
// Draws the report image of the shown target's rows (titled with the target's name, "BOSS"
// without one) and saves it as a PNG file in the report folder; the file's path. Until report
// images are built it refuses every image.
std::expected<std::filesystem::path, std::string>
save_report_image(const std::optional<history::TargetInfo>& target,
                  const std::vector<history::PlayerOverviewStat>& rows);

} // namespace qnvx::feedback
