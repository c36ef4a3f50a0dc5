// feedback_entry.h - what the rest of the program asks of sound cues and kill streaks.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace qnvx::feedback {

// Loads sound-settings.json into the cache the sound cues read.
void init_sound_settings();
void play_streak_voice(std::uint32_t kill_count);
// Stores a finished streak of at least 2 kills; a feed that is not a list counts as empty.
void archive_streak(std::uint32_t kill_count, const nlohmann::ordered_json& kill_feed);

} // namespace qnvx::feedback
