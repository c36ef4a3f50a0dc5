// profile_commands.h - the profile list: which profile is active, a new one, renaming and
// deleting one, and saving the active one under a name.
//
// Each is one settings change under the write lock with the generation raised (also when it
// refuses), saved and announced with "config-changed"; a refusal saves and announces
// nothing, and a failed save is the reply with the change kept in memory. The three that
// change which profile is active (switch, new, delete) then end a playing sequence, once the
// save has succeeded. Names are compared as exact texts; only rename_profile trims or checks
// a name (the main page trims and limits the others before it calls).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/app_shell.h"

namespace qnvx::input {

inline constexpr std::size_t kMaxProfileNameCharacters = 20;

// Makes profile `index` the active one, also when it already is.
Status switch_profile(platform::AppShell& shell, std::uint64_t index);
// Appends an empty "lghub" profile of this name and makes it active.
Status new_profile(platform::AppShell& shell, std::string name);
// Names profile `index` with the name trimmed of white space, at most 20 characters, which
// no other profile has.
Status rename_profile(platform::AppShell& shell, std::uint64_t index, std::string_view name);
// Removes profile `index` (nothing for an index past the end) unless it is the last one;
// the active index stays, clamped to the list, so the successor becomes active.
Status delete_profile(platform::AppShell& shell, std::uint64_t index);
// Gives another profile of this name the active profile's keys and backend (keeping its own
// sequences); without one, appends a copy of the active profile under this name and makes it
// active.
Status save_profile(platform::AppShell& shell, std::string name);

} // namespace qnvx::input
