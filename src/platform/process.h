// process.h - facts about this process that the diagnostics logs record, and the report of
// a fatal signal.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qnvx::platform {

struct ProcessMemory {
  std::uint64_t working_bytes = 0; // resident now
  std::uint64_t peak_bytes = 0;    // resident at most so far
  std::uint64_t private_bytes = 0; // private (anonymous) memory, resident or swapped
};

// None when the system does not tell.
std::optional<ProcessMemory> process_memory();

// The command line of every process this user may read, its arguments joined by single
// spaces; an error when the system lists no process at all.
std::expected<std::vector<std::string>, std::string> process_command_lines();
// The same, read from a folder laid out like /proc. A process that ends while it is read is
// left out, never an error.
std::expected<std::vector<std::string>, std::string>
process_command_lines_in(const std::filesystem::path& proc);

// From now on a fatal signal (a crash) appends a panic block to each of `files` before the
// previous handling of the signal runs. Only what is safe inside a signal handler is done.
void report_fatal_signals_to(std::vector<std::filesystem::path> files);

} // namespace qnvx::platform
