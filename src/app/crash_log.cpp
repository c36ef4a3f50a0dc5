#include "app/crash_log.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/stacktrace.hpp>
#include <fmt/format.h>

#include "app/civil_time.h"
#include "app/debug_log.h"
#include "app/settings_files.h"
#include "app/startup.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::app {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> exe_dir() {
  const fs::path exe = platform::paths().executable_path();
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

void append_capped(const fs::path& file, std::string_view text, std::uintmax_t cap) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (!ec && size > cap) fs::resize_file(file, 0, ec);
  if (auto out = platform::AppendFile::open(file, platform::AppendFile::Access::shared))
    (void)out->write(text);
}

std::vector<fs::path> crash_targets() {
  std::vector<fs::path> out;
  if (auto dir = exe_dir()) out.push_back(*dir / "crash.log");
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

std::atomic<std::int64_t> memwatch_start_ns{-1}; // MEMWATCH_CLOCK; -1 until the thread starts

std::uint64_t memwatch_uptime() {
  const std::int64_t start = memwatch_start_ns.load();
  if (start < 0) return 0;
  const auto now = platform::clock().monotonic().count();
  return static_cast<std::uint64_t>((now - start) / 1'000'000'000);
}

std::string memwatch_header() {
  return fmt::format("# memwatch v2 — 内存看门狗（每 {}s 一行；uptime_s=运行秒数, "
                     "working_mb=物理内存, peak_mb=峰值物理内存, private_mb=私有提交; build={}）\n",
                     kMemwatchIntervalSeconds, BUILD_VERSION);
}

} // namespace

void append_crash_log(std::string_view text) {
  for (const auto& file : crash_targets())
    append_capped(file, text, kCrashLogCap);
}

void append_memwatch_log(std::string_view text) {
  std::vector<fs::path> targets;
  if (auto dir = exe_dir()) targets.push_back(*dir / "memwatch.log");
  targets.push_back(config_dir() / "memwatch.log");
  if (DEBUG_MODE) {
    if (const auto& extra = debug_log_writer().extra_log_dir())
      targets.push_back(*extra / "memwatch.log");
  }
  for (const auto& file : targets)
    append_capped(file, text, kMemwatchLogCap);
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

void install_panic_hook() {
  previous_escape_handler = platform::set_escape_handler(&on_thread_escape);
  previous_terminate = std::set_terminate(&on_terminate);
  std::vector<fs::path> files;
  if (auto dir = exe_dir()) files.push_back(*dir / "crash.log");
  files.push_back(config_dir() / "crash.log");
  platform::report_fatal_signals_to(std::move(files));
}

void start_crash_self_test() {
  if (platform::env().get("QNVX_TEST_PANIC") != "1") return;
  platform::spawn_thread("", [](std::stop_token) {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    throw std::runtime_error("QNVX_TEST_PANIC: deliberate diagnostic panic (crash.log self-test)");
  }).detach();
}

std::string utc8_timestamp(std::uint64_t unix_seconds) {
  const CivilTime t = civil_time(unix_seconds + 28'800);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

std::string memwatch_line(std::uint64_t uptime_seconds) {
  const std::string stamp = utc8_timestamp(unix_seconds_now());
  auto memory = platform::process_memory();
  if (!memory) return fmt::format("[{}] uptime_s={} memory_unavailable\n", stamp, uptime_seconds);
  return fmt::format("[{}] uptime_s={} working_mb={} peak_mb={} private_mb={}\n", stamp,
                     uptime_seconds, memory->working_bytes >> 20, memory->peak_bytes >> 20,
                     memory->private_bytes >> 20);
}

void write_memwatch_header() {
  append_memwatch_log(memwatch_header() + memwatch_line(memwatch_uptime()));
}

void start_memwatch() {
  platform::spawn_thread("memwatch", [](std::stop_token stop) {
    std::int64_t unset = -1;
    memwatch_start_ns.compare_exchange_strong(unset, platform::clock().monotonic().count());
    append_memwatch_log(memwatch_header() + memwatch_line(0));
    while (!stop.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::seconds(kMemwatchIntervalSeconds));
      append_memwatch_log(memwatch_line(memwatch_uptime()));
    }
  }).detach();
}

} // namespace qnvx::app
