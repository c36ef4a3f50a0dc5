// crash_log.h - the crash log and the panic hook: written whether or not debug mode is on.
//
// crash.log (beside the executable, in the data folder, in the Desktop folder "TQ日志")
// takes one block for every panic: an exception that escapes a thread, std::terminate, or
// a fatal signal. Each append opens, writes and closes; a file above its cap is emptied
// first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qnvx::base {

inline constexpr std::uintmax_t kCrashLogCap = 2'097'152;

// Appends the text unchanged (callers end it with a line feed) to every crash-log target.
void append_crash_log(std::string_view text);
// Appends to one diagnostics file, emptying it first when it has grown above `cap`.
void append_capped_log(const std::filesystem::path& file, std::string_view text,
                       std::uintmax_t cap);
// The executable's folder; none when its path has no parent.
std::optional<std::filesystem::path> executable_dir();

// The block written for one panic.
std::string panic_block(std::uint64_t unix_seconds, std::string_view thread, std::string_view where,
                        std::string_view what, std::string_view backtrace);
// Writes the block for a panic of the calling thread (its backtrace taken here).
void report_panic(std::string_view thread, std::string_view what);
// The same for the exception being handled; call it inside a catch block.
void report_caught_panic(std::string_view thread);

// Runs a command that reads state on the main thread; a panic in it is written to the crash
// log with "[CMD] {name} panicked -> guarded (main-thread read command)" and the fallback
// is the result.
template <class Body>
std::invoke_result_t<Body> guard_read_command(std::string_view name, Body&& body,
                                              std::invoke_result_t<Body> fallback) {
  try {
    return body();
  } catch (...) {
    report_caught_panic("main");
  }
  append_crash_log("[CMD] " + std::string(name) +
                   " panicked -> guarded (main-thread read command)\n");
  return fallback;
}

// The panic hook for the life of this object: in front of the handlers there were before,
// which still run after it and are back when it goes (fatal signals are then handed on
// unwritten). One at a time.
class PanicHook {
public:
  PanicHook();
  ~PanicHook();
  PanicHook(const PanicHook&) = delete;
  PanicHook& operator=(const PanicHook&) = delete;
};

} // namespace qnvx::base
