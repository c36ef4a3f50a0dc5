// named_threads.h - the threads of this process that carry a given name.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace qnvx::testing {

// How many threads of this process are named `name` (as the system holds it).
inline std::size_t threads_named(std::string_view name) {
  const std::vector<std::string> names = platform::process_thread_names();
  return static_cast<std::size_t>(std::ranges::count(names, name));
}

// Waits, in real time up to ten seconds, until `n` threads named `name` are left.
inline bool wait_for_threads_named(std::string_view name, std::size_t n) {
  for (int i = 0; i < 1000 && threads_named(name) != n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return threads_named(name) == n;
}

} // namespace qnvx::testing
