// debug_log.h - the one diagnostics log of every subsystem.
//
//   if (DEBUG_MODE) debug_log("[METER] engine initialized pid={}", pid);
//
// Each call writes one line "[    1234ms] text" (milliseconds since the first line of the
// run, right-aligned in eight characters) to every "debug.log" target: beside the
// executable, in the data folder and, while debug mode is on, in the Desktop folder
// "TQ日志". A text longer than 16 KiB is cut. Open files are kept and reused; on the first
// call, every 256th after it and the first after 1 MiB of lines the targets are reopened and
// a file above 128 MiB is moved to "debug.log.1". A target that cannot be opened is replaced
// by "qnvx-log-fallback.log" in the user's private temporary folder. The writer never fails
// toward its caller. Call sites test DEBUG_MODE themselves, so a silent call site costs one
// flag test. A text that a page sent goes through page_text_for_log first.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/files.h"

namespace qnvx::base {

// Whether debug mode is on; set from the settings.
inline std::atomic<bool> DEBUG_MODE{false};

inline constexpr std::uintmax_t kLogRotateAbove = 134'217'728; // 128 MiB
// The lines written since the last check that force the next call to be one, so that a file
// passes kLogRotateAbove by little more than this before it is rotated.
inline constexpr std::uint64_t kLogCheckAfterBytes = 1u << 20;
// The longest text of one line: room for the program's own longest lines, the dumps of
// 4,096 bytes as hex. A longer text is cut at a character boundary and ends with "…[cut]".
inline constexpr std::size_t kLogTextCap = 16u << 10;
// The longest text of one page diagnostics line.
inline constexpr std::size_t kPageLogTextCap = 2u << 10;

// The log writer with its own clock, counter and open files. The process has one
// (debug_log_writer()); tests make their own.
class DebugLog {
public:
  void write(std::string_view text);
  // Its copy of the Desktop log folder, worked out on the first call and again whenever the
  // Desktop is another than the one it was worked out for.
  std::optional<std::filesystem::path> extra_log_dir();
  // Closes the files it holds open; the next line opens them again. Windows removes no folder
  // that holds an open file, so a test's folders can go only after this.
  void close_files();

private:
  std::optional<std::chrono::nanoseconds> clock_start_;
  std::mutex clock_mutex_;
  std::atomic<std::uint32_t> line_counter_{0};
  std::mutex files_mutex_;
  std::map<std::filesystem::path, platform::AppendFile> files_;
  std::uint64_t bytes_since_check_ = 0; // under files_mutex_
  std::mutex extra_dir_mutex_;
  std::optional<std::optional<std::filesystem::path>> extra_dir_for_; // the Desktop it is for
  std::optional<std::filesystem::path> extra_dir_;

  std::uint64_t stamp_ms();
};

DebugLog& debug_log_writer();

void debug_log_str(std::string_view text);
void debug_log_string(std::string text);

template <typename... Args> void debug_log(fmt::format_string<Args...> format, Args&&... args) {
  debug_log_writer().write(fmt::format(format, std::forward<Args>(args)...));
}

// A text from a page made fit for one line: control characters (a line feed that would start
// a line of its own among them) become spaces, and it is cut to kPageLogTextCap bytes.
std::string page_text_for_log(std::string_view text);

// Replaces the extension of a log file with "log.1": "debug.log" -> "debug.log.1".
std::filesystem::path rotated_log_name(const std::filesystem::path& file);

// Moves a file above kLogRotateAbove bytes to its rotated name (replacing an older one), or
// empties it when it cannot be moved. Failures are ignored.
void rotate_log_file(const std::filesystem::path& file);

// The Desktop log folder "TQ日志", created when missing; none when the Desktop is unknown or
// the folder cannot be made.
std::optional<std::filesystem::path> make_extra_log_dir();

// "qnvx-log-fallback.log" in the user's private temporary folder.
std::optional<std::filesystem::path> fallback_log_path();

} // namespace qnvx::base
