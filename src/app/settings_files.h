// settings_files.h - the data folder and the three settings files in it.
//
//   config.json        AppConfig, pretty; loaded once when the application state is made,
//                      with the legacy single sequence merged into the first profile and the
//                      caps of 20 sequences and 100 steps applied
//   overlay-pos.json   OverlayPos, compact; remembered overlay positions by window label
//   window-state.json  WindowState, compact; the main window's remembered size
//
// Every file is written to a sibling ".tmp" file and moved into place, so a crash never
// tears it; the folder and the files are the user's alone. Only regular files of at most
// 4 MiB are read. A config.json that cannot be used is reported once and copied aside before
// the first save replaces it, and an overlay-pos.json before a save rewrites it (a folder or a
// FIFO in its place cannot be copied, so the saves fail and leave it). Saves of one file never
// interleave, and an older copy of the settings never lands after a newer one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/config_dir.h"
#include "base/settings_record.h"
#include "platform/status.h"

namespace qnvx::app {

inline constexpr std::size_t kMaxSequencesPerProfile = 20;
inline constexpr std::size_t kMaxStepsPerSequence = 100;

std::filesystem::path config_file_path();

// The settings to start with: read_config_file on config_file_path. Never fails.
base::AppConfig load_config();
// The record in the file, merged and capped; the fresh record when the file is missing or
// cannot be used.
base::AppConfig read_config_file(const std::filesystem::path& path);

// A number that orders saves: taken under the settings lock when a copy is made, so a
// higher ticket holds every change of a lower one. Tickets start at 1.
std::uint64_t next_save_ticket();
// A copy made without a ticket; it has no order among the others.
inline constexpr std::uint64_t kNoSaveTicket = 0;
// Writes the settings to config.json. A copy whose ticket is older than one already
// written is dropped: the file already holds its changes. A copy without a ticket is always
// written.
Status save_config(const base::AppConfig& config, std::uint64_t ticket);
Status write_config_file(const std::filesystem::path& path, const base::AppConfig& config);

// The remembered logical position of a window; none without one.
std::optional<std::pair<double, double>> load_overlay_pos(std::string_view label);
Status save_overlay_pos(std::string_view label, double x, double y);
// Leaves overlay-pos.json holding no position ({"pos":{}}).
Status forget_overlay_positions();
// The main window's remembered size as the file holds it; none without a readable file.
std::optional<base::WindowState> load_window_state();
// Remembers the main window's size; failures are not reported.
void save_window_state(double width, double height);

} // namespace qnvx::app
