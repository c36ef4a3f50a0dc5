// wait_until.h - waiting, in real time, for something another thread or process brings about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace qnvx::testing {

// True once `done` holds; false when it still does not after `limit`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace qnvx::testing
