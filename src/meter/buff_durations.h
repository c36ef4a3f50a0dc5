// buff_durations.h - the learned full durations of buffs, kept across runs in
// buff-durations.json in the data folder.
//
// The file is one JSON object: each member's name is a skill code in decimal, its value the
// known durations in milliseconds, ascending; members are ordered by name as text ("100"
// before "99"), pretty-printed with two-space indentation.
//
// Reading keeps the members whose name passes the code-key rule (reference_data.h), the
// durations from 300 to 60,000 ms, and at most 4,096 codes; then code 111000071 always holds
// 5000, 9799 and 10000 besides what the file gave. A missing file gives no codes but that one.
// A file that is there but cannot be read, is not JSON, or has a member that is not a list of
// unsigned integers gives the same and is reported in the debug log whatever the debug mode;
// before the first rewrite replaces it, it is copied aside (base/unusable_file.h), so that
// learning cannot replace the user's durations with the few learned since.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "meter/buffs.h"
#include "platform/status.h"

namespace qnvx::meter {

struct CombatState;

inline constexpr std::uint32_t kBuiltinDurationCode = 111000071;

struct LearnedDurations {
  KnownDurations durations;
  bool file_unusable = false; // the file was there and unusable
};

std::filesystem::path buff_durations_path();
// The durations that a document holds, before the built-in entry is added.
std::expected<KnownDurations, std::string> parse_buff_durations(std::string_view text);
LearnedDurations load_buff_durations(const std::filesystem::path& file);

// The file's text for a table.
std::string buff_durations_text(const KnownDurations& durations);
// Rewrites buff-durations.json from the state's learned durations, creating the data folder
// when missing; an unusable file is first copied aside, and stays untouched when it cannot be.
// Written to a sibling temporary file and moved into place, so a crash never leaves a torn
// file that the next start must refuse.
Status save_buff_durations(CombatState& state);

} // namespace qnvx::meter
