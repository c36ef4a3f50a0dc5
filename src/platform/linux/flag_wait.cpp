#include "platform/flag_wait.h"

namespace qnvx::platform {

void wait_while(const std::atomic<bool>& flag, bool value) {
  flag.wait(value);
}

void wake_one(std::atomic<bool>& flag) {
  flag.notify_one();
}

} // namespace qnvx::platform
