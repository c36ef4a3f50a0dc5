// unusable_file.h - a user's file that could not be used is copied aside before anything
// replaces it, so that nothing the user wrote is lost to a rewrite.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qnvx::base {

// Copies `file` to "<file>.bad-<UTC YYYYMMDD-HHMM>"; a name already taken (an earlier run in
// the same minute) gets "-2", "-3", ... after the stamp. Answers the copy's path.
std::expected<std::filesystem::path, std::string>
keep_unusable_copy(const std::filesystem::path& file);

} // namespace qnvx::base
