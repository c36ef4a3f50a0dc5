// minute_timer.h - the one-minute test: armed, it waits for the first counted hit, then
// measures 60 seconds of damage; an armed test without a hit is voided after a while.
//
// The state is derived from the two store fields and the wall clock:
//   run    a deadline ahead of now; remainMs is the time left, at most an hour
//   done   a deadline not ahead of now
//   armed  armed, no hit yet
//   idle   neither
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qnvx::meter {

class MeterStore;

inline constexpr std::uint64_t kMinuteWindowMs = 60'000;
inline constexpr std::uint64_t kMinuteRemainCapMs = 3'600'000;

// The test's fields and the wall clock read after them; Unix seconds.
struct MinuteTimerReading {
  std::optional<double> armed_at;
  std::optional<double> deadline;
  double now_s = 0;
};

struct MinuteTimerState {
  std::string state; // "idle", "armed", "run" or "done"
  std::uint64_t remain_ms = 0;
  std::uint64_t window_ms = kMinuteWindowMs;

  bool operator==(const MinuteTimerState&) const = default;
};

// Voids an armed test whose first hit has not come within `max_wait_s`; true when it did.
bool expire_minute_readiness(MeterStore& store, double max_wait_s);
MinuteTimerReading minute_timer_state(MeterStore& store);
MinuteTimerState minute_timer_view(const MinuteTimerReading& reading);

} // namespace qnvx::meter
