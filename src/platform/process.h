// process.h - facts about this process that the diagnostics logs record, the report of a
// fatal signal, and the signals that ask the program to stop.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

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

// Keeps a descriptor of this process (a handle on Windows) from the programs it starts, the
// web engine's processes among them: one that outlived the program would hold its port.
void keep_from_child_processes(std::intptr_t descriptor);

// From now on a fatal signal (a crash) appends a panic block to each of `files` before the
// previous handling of the signal runs. Only what is safe inside a signal handler is done.
// The calling thread gets its signal stack (use_fatal_signal_stack).
void report_fatal_signals_to(std::vector<std::filesystem::path> files);

// Gives the calling thread a stack of its own for the report of a fatal signal, so that a
// thread that overflowed its stack still gets its report written; a thread that has one
// already keeps it. Threads started by spawn_thread and run_on_new_stack get theirs there.
void use_fatal_signal_stack();

// While this lives, SIGTERM, SIGINT and SIGHUP no longer end the process: their handler only
// notes that one came (no other work is safe in a handler), and watch() acts on the notes.
// Notes made before a watch runs wait for it; those made after it stopped are dropped. When
// this goes the signals end the process again. One at a time.
class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Calls `on_signal` on the returned thread for every signal noted, those noted before this
  // call included, until the thread is stopped.
  StoppableThread watch(std::function<void()> on_signal) const;
};

} // namespace qnvx::platform
