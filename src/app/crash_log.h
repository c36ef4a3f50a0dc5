// crash_log.h - the crash log, the panic hook and the memory watch: diagnostics that are
// written whether or not debug mode is on.
//
// crash.log (beside the executable, in the data folder, in the Desktop folder "TQ日志")
// takes one block for every panic: an exception that escapes a thread, std::terminate, or
// a fatal signal. memwatch.log takes a header and, every 30 seconds, the process's memory.
// Each append opens, writes and closes; a file above its cap is emptied first.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "web_host/page_call.h"

namespace qnvx::app {

inline constexpr std::uintmax_t kCrashLogCap = 2'097'152;
inline constexpr std::uintmax_t kMemwatchLogCap = 1'048'576;
inline constexpr int kMemwatchIntervalSeconds = 30;

// Appends the text unchanged (callers end it with a line feed) to every crash-log target.
void append_crash_log(std::string_view text);
void append_memwatch_log(std::string_view text);

// The block written for one panic.
std::string panic_block(std::uint64_t unix_seconds, std::string_view thread, std::string_view where,
                        std::string_view what, std::string_view backtrace);
// Writes the block for a panic of the calling thread (its backtrace taken here).
void report_panic(std::string_view thread, std::string_view what);
// The same for the exception being handled; call it inside a catch block.
void report_caught_panic(std::string_view thread);

// Installs the panic hook in front of the current handlers, which still run after it.
void install_panic_hook();
// With QNVX_TEST_PANIC=1, an unnamed thread panics 4 seconds later; the program goes on.
void start_crash_self_test();
// Starts the thread "memwatch".
void start_memwatch();
// A header and one line (when debug mode is switched on, so the Desktop copy begins with one).
void write_memwatch_header();
std::string memwatch_line(std::uint64_t uptime_seconds);
// "YYYY-MM-DD hh:mm:ss" in UTC+8, whatever the machine's zone.
std::string utc8_timestamp(std::uint64_t unix_seconds);

// Runs a command that reads state on the main thread; a panic in it is written to the crash
// log with "[CMD] {name} panicked -> guarded (main-thread read command)" and the fallback
// is the reply.
template <typename Body>
web_host::Reply guard_read_command(std::string_view name, Body&& body, web_host::Reply fallback) {
  try {
    return body();
  } catch (...) {
    report_caught_panic("main");
  }
  append_crash_log("[CMD] " + std::string(name) +
                   " panicked -> guarded (main-thread read command)\n");
  return fallback;
}

} // namespace qnvx::app
