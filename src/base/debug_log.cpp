#include "base/debug_log.h"

#include <vector>

#include "base/config_dir.h"
#include "platform/services.h"

namespace qnvx::base {

namespace fs = std::filesystem;

namespace {

using platform::AppendFile;

// The fallback is private to the user: a fixed name in a shared folder could be planted.
std::optional<AppendFile> open_target(const fs::path& path) {
  if (auto file = AppendFile::open(path, AppendFile::Access::shared)) return std::move(*file);
  if (auto fallback = fallback_log_path()) {
    if (auto file = AppendFile::open(*fallback, AppendFile::Access::private_to_user))
      return std::move(*file);
  }
  return std::nullopt;
}

constexpr std::string_view kCutMarker = "…[cut]";

// How many leading bytes of `text` stay within `cap` bytes: all of them when they fit, else
// whole characters that leave room for kCutMarker.
std::size_t kept_bytes(std::string_view text, std::size_t cap) {
  if (text.size() <= cap) return text.size();
  std::size_t kept = cap - kCutMarker.size();
  while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
    --kept; // text[kept] continues a character: leave that character out
  return kept;
}

} // namespace

std::string page_text_for_log(std::string_view text) {
  const std::size_t kept = kept_bytes(text, kPageLogTextCap);
  std::string out(text.substr(0, kept));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  if (kept < text.size()) out += kCutMarker;
  return out;
}

fs::path rotated_log_name(const fs::path& file) {
  fs::path out = file;
  out.replace_extension("log.1");
  return out;
}

void rotate_log_file(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size <= kLogRotateAbove) return;
  const fs::path rotated = rotated_log_name(file);
  fs::remove(rotated, ec);
  fs::rename(file, rotated, ec);
  if (ec) fs::resize_file(file, 0, ec);
}

std::optional<fs::path> make_extra_log_dir() {
  auto desktop = platform::paths().desktop();
  if (!desktop) return std::nullopt;
  fs::path dir = *desktop / u8"TQ日志"; // UTF-8 whatever the system's narrow code page
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::optional<fs::path> fallback_log_path() {
  auto dir = platform::paths().user_temp_dir();
  if (!dir) return std::nullopt;
  return *dir / "qnvx-log-fallback.log";
}

std::uint64_t DebugLog::stamp_ms() {
  const auto now = platform::clock().monotonic();
  std::lock_guard lock(clock_mutex_);
  if (!clock_start_) clock_start_ = now;
  return static_cast<std::uint64_t>((now - *clock_start_).count() / 1'000'000);
}

std::optional<fs::path> DebugLog::extra_log_dir() {
  // The Desktop is fixed for a run of the program; a test that installs a fake platform
  // brings another, and a folder worked out for an earlier one may be gone.
  auto desktop = platform::paths().desktop();
  std::lock_guard lock(extra_dir_mutex_);
  if (extra_dir_for_ != desktop) {
    extra_dir_ = make_extra_log_dir();
    extra_dir_for_ = std::move(desktop);
  }
  return extra_dir_;
}

void DebugLog::write(std::string_view text) {
  const std::size_t kept = kept_bytes(text, kLogTextCap);
  const std::string line = fmt::format("[{:>8}ms] {}{}\n", stamp_ms(), text.substr(0, kept),
                                       kept < text.size() ? kCutMarker : "");

  std::vector<fs::path> targets;
  const fs::path exe = platform::paths().executable_path();
  if (exe.has_parent_path()) targets.push_back(exe.parent_path() / "debug.log");
  targets.push_back(config_dir() / "debug.log");
  if (DEBUG_MODE.load(std::memory_order_relaxed)) {
    if (auto extra = extra_log_dir()) targets.push_back(*extra / "debug.log");
  }

  const bool every_256th = line_counter_.fetch_add(1) % 256 == 0;
  std::lock_guard lock(files_mutex_);
  const bool check = every_256th || bytes_since_check_ >= kLogCheckAfterBytes;
  bytes_since_check_ = check ? line.size() : bytes_since_check_ + line.size();
  for (const fs::path& target : targets) {
    if (check) {
      rotate_log_file(target);
      files_.erase(target);
    }
    auto it = files_.find(target);
    if (it == files_.end()) {
      auto file = open_target(target);
      if (!file) continue; // neither the target nor the fallback opens: drop the line
      it = files_.emplace(target, std::move(*file)).first;
    }
    (void)it->second.write(line);
  }
}

void DebugLog::close_files() {
  std::lock_guard lock(files_mutex_);
  files_.clear();
}

DebugLog& debug_log_writer() {
  static DebugLog writer;
  return writer;
}

void debug_log_str(std::string_view text) {
  debug_log_writer().write(text);
}
void debug_log_string(std::string text) {
  debug_log_writer().write(text);
}

} // namespace qnvx::base
