// feedback_entry.h - what the rest of the program asks of sound cues and kill streaks.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "capture/damage_record.h"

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

} // namespace qnvx::feedback
