// named_threads.h - the threads of this process that carry a given name.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <ios>
#include <string>
#include <string_view>
#include <thread>

#include "fake_platform.h"

namespace qnvx::testing {

// How many threads of this process are named `name` (as the system holds it). A thread that
// ends while its name is read makes the read fail (the stream throws on ESRCH): it is gone.
inline std::size_t threads_named(std::string_view name) {
  const std::string comm = std::string(name) + "\n";
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    try {
      if (read_file(task.path() / "comm") == comm) ++n;
    } catch (const std::ios_base::failure&) {
    }
  }
  return n;
}

// Waits, in real time up to ten seconds, until `n` threads named `name` are left.
inline bool wait_for_threads_named(std::string_view name, std::size_t n) {
  for (int i = 0; i < 1000 && threads_named(name) != n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return threads_named(name) == n;
}

} // namespace qnvx::testing
