// flag_wait.h - sleeping on a flag until another thread changes it and wakes the sleeper.
#pragma once

#include <atomic>

namespace qnvx::platform {

// Sleeps while `flag` holds `value`; returns once it holds the other.
void wait_while(const std::atomic<bool>& flag, bool value);

// Wakes one thread asleep in wait_while on `flag`, which the caller has just changed.
void wake_one(std::atomic<bool>& flag);

} // namespace qnvx::platform
