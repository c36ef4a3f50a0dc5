#include "meter/minute_timer.h"

#include <algorithm>
#include <cmath>

#include "base/debug_log.h"
#include "meter/combat_state.h"

namespace qnvx::meter {

bool expire_minute_readiness(MeterStore& store, double max_wait_s) {
  const double now = now_unix_s();
  return store.with_state([&](CombatState& s) {
    if (!s.minute_armed_at || now - *s.minute_armed_at < max_wait_s) return false;
    const double waited = now - *s.minute_armed_at;
    s.minute_armed_at.reset();
    if (base::DEBUG_MODE)
      base::debug_log("[METER-MINUTE] 就绪超时作废（{}s 没打出第一下）→ 回正常统计", waited);
    return true;
  });
}

MinuteTimerReading minute_timer_state(MeterStore& store) {
  MinuteTimerReading reading = store.with_state([](const CombatState& s) {
    return MinuteTimerReading{s.minute_armed_at, s.minute_deadline, 0};
  });
  reading.now_s = now_unix_s();
  return reading;
}

MinuteTimerState minute_timer_view(const MinuteTimerReading& reading) {
  if (!reading.deadline) return {reading.armed_at ? "armed" : "idle"};
  if (*reading.deadline <= reading.now_s) return {"done"};
  const double remain = std::round((*reading.deadline - reading.now_s) * 1000.0);
  return {"run", static_cast<std::uint64_t>(
                     std::clamp(remain, 0.0, static_cast<double>(kMinuteRemainCapMs)))};
}

} // namespace qnvx::meter
