// minute_timer.h - the one-minute test: armed, it waits for the first counted hit, then
// measures 60 seconds of damage; an armed test without a hit is voided after a while.
//
// The state is derived from the two store fields and the wall clock:
//   run    a deadline ahead of now; remainMs is the time left, at most an hour
//   done   a deadline not ahead of now
//   armed  armed, no hit yet
//   idle   neither
// Every time is whole Unix ms as the clock gives them: a hit on the deadline itself is still
// counted (damage_intake.h drops only those after it), and the state there is "done".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "base/json_form.h"

namespace qnvx::meter {

class MeterStore;

inline constexpr std::uint64_t kMinuteWindowMs = 60'000;
inline constexpr std::uint64_t kMinuteRemainCapMs = 3'600'000;

// The test's fields and the wall clock read after them; Unix ms.
struct MinuteTimerReading {
  std::optional<std::uint64_t> armed_at_ms;
  std::optional<std::uint64_t> deadline_ms;
  std::uint64_t now_ms = 0;
};

struct MinuteTimerState {
  std::string state; // "idle", "armed", "run" or "done"
  std::uint64_t remain_ms = 0;
  std::uint64_t window_ms = kMinuteWindowMs;

  bool operator==(const MinuteTimerState&) const = default;
};

// Arms the test (a running or finished one is forgotten); the arming time.
std::uint64_t arm_minute_timer(MeterStore& store);
// Forgets the test; true when it was armed, running or done.
bool cancel_minute_timer(MeterStore& store);
// Voids an armed test whose first hit has not come within `max_wait_ms`; true when it did.
bool expire_minute_readiness(MeterStore& store, std::uint64_t max_wait_ms);
MinuteTimerReading minute_timer_state(MeterStore& store);
MinuteTimerState minute_timer_view(const MinuteTimerReading& reading);

constexpr auto json_form_of(std::type_identity<MinuteTimerState>) {
  using namespace base::json_form;
  using M = MinuteTimerState;
  return record("MinuteTimerState", required("state", &M::state),
                required("remainMs", &M::remain_ms), required("windowMs", &M::window_ms));
}

} // namespace qnvx::meter
