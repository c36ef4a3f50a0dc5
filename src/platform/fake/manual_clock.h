// manual_clock.h - a clock that moves only when a test moves it.
#pragma once

#include <atomic>

#include "platform/clock.h"

namespace qnvx::platform {

class ManualClock final : public Clock {
public:
  // The performance counter runs at 10 MHz, as the Windows counter commonly does.
  static constexpr std::int64_t kFrequency = 10'000'000;

  explicit ManualClock(std::uint64_t wall_ms = 1'700'000'000'000) : wall_ms_(wall_ms) {}

  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::nanoseconds(monotonic_ns_.load());
  }
  std::uint64_t wall_ms() const override { return wall_ms_.load(); }
  std::int64_t performance_counter() const override { return monotonic_ns_.load() / 100; }
  std::int64_t performance_frequency() const override { return kFrequency; }

  // Moves monotonic time, the performance counter and wall time forward together.
  void advance(std::chrono::nanoseconds by) {
    monotonic_ns_ += by.count();
    wall_ms_ += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
  }
  // Sets wall time alone, as a system clock change would.
  void set_wall_ms(std::uint64_t ms) { wall_ms_ = ms; }

private:
  std::atomic<std::int64_t> monotonic_ns_{0};
  std::atomic<std::uint64_t> wall_ms_;
};

} // namespace qnvx::platform
