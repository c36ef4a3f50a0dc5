#include "platform/flag_wait.h"

#include <windows.h>

namespace qnvx::platform {

// The system's address wait: MinGW's std::atomic wait sleeps on a shared condition variable
// whose wake-up can come before the sleeper is on it, and then it sleeps for good.
static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && std::atomic<bool>::is_always_lock_free);

void wait_while(const std::atomic<bool>& flag, bool value) {
  auto* address = const_cast<std::atomic<bool>*>(&flag);
  while (flag.load() == value)
    WaitOnAddress(address, &value, sizeof value, INFINITE);
}

void wake_one(std::atomic<bool>& flag) {
  WakeByAddressSingle(&flag);
}

} // namespace qnvx::platform
