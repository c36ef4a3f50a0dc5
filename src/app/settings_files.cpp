#include "app/settings_files.h"

#include <cmath>
#include <functional>
#include <mutex>

#include <fmt/format.h>

#include "app/i18n.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "base/unusable_file.h"
#include "platform/files.h"
#include "platform/services.h"

namespace qnvx::app {

namespace fs = std::filesystem;

namespace {

// Room for 17 profiles each full to the caps (20 sequences of 100 steps, 228 KiB a profile);
// a larger file is no settings file, and reading it would hold the start.
constexpr std::size_t kSettingsFileCap = 4u << 20;

// The text of overlay-pos.json or window-state.json; none when it is missing or cannot be
// read, the latter said in the log.
std::optional<std::string> read_settings_text(const fs::path& path) {
  auto text = platform::read_file(path, kSettingsFileCap);
  if (text) return std::move(*text);
  if (!text.error().missing)
    base::debug_log("[CONFIG] {} cannot be read: {}", path.string(), text.error().text);
  return std::nullopt;
}

// A config.json found unusable at load, to be copied aside before a save replaces it.
struct UnusableConfig {
  fs::path path;
  bool copied = false;
};

std::mutex config_save_mutex; // held across every write of config.json
std::optional<UnusableConfig> unusable_config;
std::uint64_t last_written_ticket = 0;
std::atomic<std::uint64_t> save_tickets{0};

std::mutex overlay_mutex; // held across the read, change and write of overlay-pos.json

void merge_legacy_sequence(base::AppConfig& config) {
  std::optional<base::SkillSequenceConfig> legacy =
      std::exchange(config.skill_sequence, std::nullopt);
  if (!legacy) return;
  if (config.profiles.empty()) config.profiles.push_back(base::default_profile());
  auto& sequences = config.profiles.front().sequences;
  for (auto& s : sequences) {
    if (s.triggerKey == legacy->triggerKey) {
      s = std::move(*legacy);
      return;
    }
  }
  if (sequences.size() < kMaxSequencesPerProfile) sequences.push_back(std::move(*legacy));
}

void apply_caps(base::AppConfig& config) {
  for (auto& profile : config.profiles) {
    if (profile.sequences.size() > kMaxSequencesPerProfile)
      profile.sequences.resize(kMaxSequencesPerProfile);
    for (auto& sequence : profile.sequences)
      if (sequence.steps.size() > kMaxStepsPerSequence) sequence.steps.resize(kMaxStepsPerSequence);
  }
}

// Keeps the unusable file once, before it is replaced.
Status keep_unusable_copy(const fs::path& path) {
  if (!unusable_config || unusable_config->copied || unusable_config->path != path) return {};
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    unusable_config->copied = true;
    return {};
  }
  auto backup = base::keep_unusable_copy(path);
  if (!backup) return fail(backup.error());
  unusable_config->copied = true;
  base::debug_log("[CONFIG] the unusable config.json is kept as {}", backup->string());
  return {};
}

fs::path overlay_file_path() {
  return base::config_dir() / "overlay-pos.json";
}

std::optional<base::OverlayPos> read_overlay_file() {
  auto text = read_settings_text(overlay_file_path());
  if (!text) return std::nullopt;
  auto positions = base::parse_overlay_pos(*text);
  if (!positions) return std::nullopt;
  return std::move(*positions);
}

// The positions a save starts from: none yet without a file. A file that cannot be used is
// copied aside first, so that rewriting it loses nothing the user had there.
std::expected<base::OverlayPos, std::string> overlay_positions_to_rewrite() {
  const fs::path path = overlay_file_path();
  auto text = platform::read_file(path, kSettingsFileCap);
  if (!text && text.error().missing) return base::OverlayPos{};
  std::expected<base::OverlayPos, std::string> positions =
      text ? base::parse_overlay_pos(*text) : std::unexpected(text.error().text);
  if (positions) return positions;
  auto kept = base::keep_unusable_copy(path);
  if (!kept) return std::unexpected(kept.error());
  base::debug_log("[CONFIG] {} cannot be used ({}); it is kept as {} before it is rewritten",
                  path.string(), positions.error(), kept->string());
  return base::OverlayPos{};
}

// Reads overlay-pos.json, changes the positions and writes them back, as one step among the
// saves of this process.
Status rewrite_overlay_positions(const std::function<void(base::OverlayPos&)>& change) {
  std::lock_guard lock(overlay_mutex);
  auto positions = overlay_positions_to_rewrite();
  if (!positions) return fail("write: " + positions.error());
  change(*positions);
  const std::string text = base::serialize_overlay_pos(*positions);
  if (auto made = platform::create_private_dirs(base::config_dir()); !made)
    return fail("create_dir_all: " + made.error());
  if (auto ok = platform::write_file_atomic(overlay_file_path(), text); !ok)
    return fail("write: " + ok.error());
  return {};
}

// The shortest form that reads back: 12.5, -20.5, NaN, inf.
std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  return fmt::format("{}", v);
}

} // namespace

fs::path config_file_path() {
  return base::config_dir() / "config.json";
}

base::AppConfig load_config() {
  return read_config_file(config_file_path());
}

base::AppConfig read_config_file(const fs::path& path) {
  auto text = platform::read_file(path, kSettingsFileCap);
  if (!text && text.error().missing) return base::default_app_config();
  std::expected<base::AppConfig, std::string> config =
      text ? base::parse_app_config(*text) : std::unexpected(text.error().text);
  if (!config) {
    {
      std::lock_guard lock(config_save_mutex);
      unusable_config = UnusableConfig{path};
    }
    base::debug_log(
        "[CONFIG] {} cannot be used ({}); this run uses the default settings, and the file "
        "is copied aside before the first save replaces it",
        path.string(), config.error());
    return base::default_app_config();
  }
  merge_legacy_sequence(*config);
  apply_caps(*config);
  return std::move(*config);
}

std::uint64_t next_save_ticket() {
  return ++save_tickets;
}

Status save_config(const base::AppConfig& config, std::uint64_t ticket) {
  std::lock_guard lock(config_save_mutex);
  if (ticket != kNoSaveTicket && ticket < last_written_ticket) return {};
  auto written = write_config_file(config_file_path(), config);
  if (written) last_written_ticket = ticket;
  return written;
}

Status write_config_file(const fs::path& path, const base::AppConfig& config) {
  if (auto made = platform::create_private_dirs(path.parent_path()); !made)
    return fail(i18n_format("err.cfg_dir", {{"e", made.error()}}));
  base::AppConfig copy = config;
  copy.skill_sequence = std::nullopt;
  if (!copy.profiles.empty() && !copy.profiles.front().sequences.empty())
    copy.skill_sequence = copy.profiles.front().sequences.front();
  if (auto kept = keep_unusable_copy(path); !kept)
    return fail(i18n_format("err.cfg_write", {{"e", kept.error()}}));
  if (auto ok = platform::write_file_atomic(path, base::serialize_app_config_pretty(copy)); !ok)
    return fail(i18n_format("err.cfg_write", {{"e", ok.error()}}));
  return {};
}

std::optional<std::pair<double, double>> load_overlay_pos(std::string_view label) {
  auto positions = read_overlay_file();
  if (!positions) return std::nullopt;
  auto it = positions->pos.find(std::string(label));
  if (it == positions->pos.end()) return std::nullopt;
  auto [x, y] = it->second;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return std::pair{x, y};
}

Status save_overlay_pos(std::string_view label, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y))
    return fail(fmt::format("non-finite position: ({},{})", number_text(x), number_text(y)));
  return rewrite_overlay_positions([&](base::OverlayPos& positions) {
    positions.pos[std::string(label)] = {std::round(x), std::round(y)};
  });
}

Status forget_overlay_positions() {
  return rewrite_overlay_positions([](base::OverlayPos& positions) { positions.pos.clear(); });
}

std::optional<base::WindowState> load_window_state() {
  auto text = read_settings_text(base::config_dir() / "window-state.json");
  if (!text) return std::nullopt;
  auto state = base::parse_window_state(*text);
  if (!state) return std::nullopt;
  return *state;
}

void save_window_state(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  const base::WindowState state{std::round(width), std::round(height), 2};
  std::error_code ec;
  if (!fs::is_directory(base::config_dir(), ec)) return; // the folder is made by the other saves
  static std::mutex window_state_mutex;
  std::lock_guard lock(window_state_mutex);
  (void)platform::write_file_atomic(
      base::config_dir() / "window-state.json",
      base::json_form::write_text(state, base::json_form::Layout::compact));
}

} // namespace qnvx::app
