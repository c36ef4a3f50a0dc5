// profile_file.h - profiles shared as files (extension "tqmacro"): export_profile writes one
// profile to a file picked in a save dialog, import_profile reads one from a file picked in an
// open dialog and adds it as the active profile.
//
// The file is UTF-8 JSON without a byte-order mark, of at most 1 MiB: {"app": "aionTessavo",
// "profile": the profile in the settings file's form, "v": 1}, written with every object's
// keys in ascending order, two spaces of indent and no line feed at the end; it is written
// beside its place and moved there, so a failed write leaves an older file whole. Import reads
// any file whose content passes, whatever its name: the program's name exactly, a version
// that is no whole number above 1 (a fraction, a negative number or none passes), a profile
// the settings reader takes, keys and sequence keys that name keys or mouse buttons, at most
// 20 sequences of at most 100 steps, and the backend "lghub" or "vendor". The profile is then
// stored as the key commands store one (canonical key names, repeat settings within
// update_key's bounds, sequences normalised) under a name no other profile has, and
// "config-changed" announces it; a playing sequence plays on. Both run on the task pool, the
// dialogs too; each reply is one text for a message box, "cancelled" for a closed dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/profile_records.h"
#include "platform/app_shell.h"

namespace qnvx::input {

inline constexpr std::size_t kMaxProfileFileBytes = std::size_t{1} << 20;

// The file's text for one profile.
std::string profile_file_text(const base::Profile& profile);
// The profile that a file's text holds, checked and as it is stored; or the refusal's text.
std::expected<base::Profile, std::string> read_profile_file(std::string_view text);
// The name an imported profile takes: `wanted` trimmed of white space ("导入方案" when nothing
// is left), with " (2)", " (3)" ... " (999)" added while a profile has it, and beyond that with
// the UTC time added, unchecked.
std::string unique_profile_name(const std::vector<base::Profile>& profiles,
                                std::string_view wanted);

// Writes profile min(index, last) as it is when the call comes; the reply is the success text.
std::expected<std::string, std::string> export_profile(std::uint64_t index);
std::expected<std::string, std::string> import_profile(platform::AppShell& shell);

} // namespace qnvx::input
