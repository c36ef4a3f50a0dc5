// eventually.h - waiting, in real time, for a condition that another thread brings about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace qnvx::testing {

// Polls `condition` every few milliseconds; false when it still fails after `limit`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

} // namespace qnvx::testing
