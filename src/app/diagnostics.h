// diagnostics.h - the memory watch, the panic self-test and guarded read commands: written
// whether or not debug mode is on (the crash log itself is base/crash_log.h).
//
// memwatch.log takes a header and, every 30 seconds, the process's memory. Each append
// opens, writes and closes; a file above its cap is emptied first.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "base/crash_log.h"
#include "web_host/page_call.h"

namespace qnvx::app {

inline constexpr std::uintmax_t kMemwatchLogCap = 1'048'576;
inline constexpr int kMemwatchIntervalSeconds = 30;

void append_memwatch_log(std::string_view text);

// With QNVX_TEST_PANIC=1, an unnamed thread panics 4 seconds later; the program goes on.
// The caller keeps the thread (none without the switch): when it goes, the thread is
// stopped, before its panic if that is still to come, and joined.
[[nodiscard]] std::jthread start_crash_self_test();
// Starts the thread "memwatch", which writes a line every kMemwatchIntervalSeconds by the
// platform clock until the returned thread is stopped; the caller keeps it.
[[nodiscard]] std::jthread start_memwatch();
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
    base::report_caught_panic("main");
  }
  base::append_crash_log("[CMD] " + std::string(name) +
                         " panicked -> guarded (main-thread read command)\n");
  return fallback;
}

} // namespace qnvx::app
