// diagnostics.h - the memory watch and the panic self-test: written whether or not debug mode
// is on (the crash log and the guard of read commands are base/crash_log.h).
//
// memwatch.log takes a header and, every 30 seconds, the process's memory. Each append
// opens, writes and closes; a file above its cap is emptied first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "base/crash_log.h"
#include "platform/thread.h"

namespace qnvx::app {

inline constexpr std::uintmax_t kMemwatchLogCap = 1'048'576;
inline constexpr int kMemwatchIntervalSeconds = 30;

void append_memwatch_log(std::string_view text);

// With QNVX_TEST_PANIC=1, an unnamed thread panics 4 seconds later; the program goes on.
// The caller keeps the thread (none without the switch): when it goes, the thread is
// stopped, before its panic if that is still to come, and joined.
[[nodiscard]] platform::StoppableThread start_crash_self_test();
// Starts the thread "memwatch", which writes a line every kMemwatchIntervalSeconds by the
// platform clock until the returned thread is stopped; the caller keeps it.
[[nodiscard]] platform::StoppableThread start_memwatch();
// A header and one line (when debug mode is switched on, so the Desktop copy begins with one).
void write_memwatch_header();
std::string memwatch_line(std::uint64_t uptime_seconds);
// "YYYY-MM-DD hh:mm:ss" in UTC+8, whatever the machine's zone.
std::string utc8_timestamp(std::uint64_t unix_seconds);

} // namespace qnvx::app
