// wall_time.h - the Linux wall clock's reading as the back end takes it.
#pragma once

#include <chrono>
#include <cstdint>

namespace qnvx::platform {

// The Unix milliseconds of a system-clock reading, given as its time since the epoch; 0 for
// a reading before 1970, which every timed rule takes as the clock's floor.
constexpr std::uint64_t unix_ms_of(std::chrono::system_clock::duration since_epoch) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

} // namespace qnvx::platform
