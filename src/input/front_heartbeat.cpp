#include "input/front_heartbeat.h"

#include <limits>

#include "platform/services.h"

namespace qnvx::input {
namespace {

constexpr std::int64_t kNoEpoch = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> HEARTBEAT_EPOCH{kNoEpoch}; // monotonic nanoseconds

} // namespace

std::chrono::nanoseconds heartbeat_epoch() {
  std::int64_t epoch = HEARTBEAT_EPOCH.load();
  if (epoch == kNoEpoch) {
    const std::int64_t now = platform::clock().monotonic().count();
    // The loser of a race takes the winner's instant.
    epoch = HEARTBEAT_EPOCH.compare_exchange_strong(epoch, now) ? now : epoch;
  }
  return std::chrono::nanoseconds(epoch);
}

std::uint64_t ms_since_heartbeat_epoch() {
  const std::chrono::nanoseconds epoch = heartbeat_epoch();
  const std::chrono::nanoseconds now = platform::clock().monotonic();
  if (now <= epoch) return 0;
  const auto elapsed = static_cast<std::uint64_t>(now.count()) -
                       static_cast<std::uint64_t>(epoch.count()); // cannot wrap: now > epoch
  return elapsed / 1'000'000'000 * 1000 + elapsed % 1'000'000'000 / 1'000'000;
}

void stamp_front_heartbeat() {
  const std::uint64_t ms = ms_since_heartbeat_epoch();
  FRONT_HEARTBEAT_MS.store(ms == std::numeric_limits<std::uint64_t>::max() ? ms : ms + 1);
}

void reset_front_heartbeat() {
  HEARTBEAT_EPOCH.store(kNoEpoch);
  FRONT_HEARTBEAT_MS.store(0);
}

} // namespace qnvx::input
