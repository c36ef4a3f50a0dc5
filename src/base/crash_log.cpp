#include "base/crash_log.h"

#include <exception>
#include <sstream>
#include <vector>

#include <boost/stacktrace.hpp>
#include <fmt/format.h>

#include "base/config_dir.h"
#include "base/debug_log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::base {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> crash_targets() {
  std::vector<fs::path> out;
  if (auto dir = executable_dir()) out.push_back(*dir / "crash.log");
  out.push_back(config_dir() / "crash.log");
  // The Desktop folder is made by the first append, debug mode or not; crashes are rare, so
  // it is looked for at each one.
  if (auto extra = make_extra_log_dir()) out.push_back(*extra / "crash.log");
  return out;
}

std::uint64_t unix_seconds_now() {
  return platform::clock().wall_ms() / 1000;
}

// The first frame that is not the reporting machinery itself.
std::string where_of(const boost::stacktrace::stacktrace& trace) {
  for (const auto& frame : trace) {
    const std::string file = frame.source_file();
    // Skip the reporting machinery and the system's own sources.
    if (file.empty() || file.find("crash_log") != std::string::npos ||
        file.find("/thread.cpp") != std::string::npos || file.starts_with("/usr/") ||
        file.starts_with("./") || file.starts_with("../"))
      continue;
    return fmt::format("{}:{}:0", file, frame.source_line());
  }
  return "<unknown>";
}

platform::EscapeHandler previous_escape_handler = nullptr;
std::terminate_handler previous_terminate = nullptr;

void on_thread_escape(std::string_view thread, std::string_view what) {
  report_panic(thread, what);
  if (previous_escape_handler) previous_escape_handler(thread, what);
}

// The text of the exception being handled.
std::string current_exception_text() {
  auto current = std::current_exception();
  if (!current) return "std::terminate called without an exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "<non-string panic payload>";
}

void on_terminate() {
  report_panic(platform::current_thread_name(), current_exception_text());
  if (previous_terminate) previous_terminate();
  std::abort();
}

} // namespace

std::optional<fs::path> executable_dir() {
  const fs::path exe = platform::paths().executable_path();
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

void append_capped_log(const fs::path& file, std::string_view text, std::uintmax_t cap) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (!ec && size > cap) fs::resize_file(file, 0, ec);
  if (auto out = platform::AppendFile::open(file, platform::AppendFile::Access::shared))
    (void)out->write(text);
}

void append_crash_log(std::string_view text) {
  for (const auto& file : crash_targets())
    append_capped_log(file, text, kCrashLogCap);
}

std::string panic_block(std::uint64_t unix_seconds, std::string_view thread, std::string_view where,
                        std::string_view what, std::string_view backtrace) {
  return fmt::format(
      "===== PANIC @ unix {} =====\nthread: {}\nwhere:  {}\nwhat:   {}\nbacktrace:\n{}\n\n",
      unix_seconds, thread.empty() ? "<unnamed>" : thread, where, what, backtrace);
}

void report_panic(std::string_view thread, std::string_view what) {
  const boost::stacktrace::stacktrace trace;
  std::ostringstream printed;
  printed << trace;
  std::string backtrace = printed.str();
  if (!backtrace.empty() && backtrace.back() == '\n') backtrace.pop_back();
  append_crash_log(panic_block(unix_seconds_now(), thread, where_of(trace), what, backtrace));
}

void report_caught_panic(std::string_view thread) {
  report_panic(thread, current_exception_text());
}

PanicHook::PanicHook() {
  previous_escape_handler = platform::set_escape_handler(&on_thread_escape);
  previous_terminate = std::set_terminate(&on_terminate);
  std::vector<fs::path> files;
  if (auto dir = executable_dir()) files.push_back(*dir / "crash.log");
  files.push_back(config_dir() / "crash.log");
  platform::report_fatal_signals_to(std::move(files));
}

PanicHook::~PanicHook() {
  platform::report_fatal_signals_to({});
  std::set_terminate(previous_terminate);
  platform::set_escape_handler(previous_escape_handler);
}

} // namespace qnvx::base
