#include "meter/minute_timer.h"

#include <algorithm>

#include "base/debug_log.h"
#include "meter/combat_state.h"

namespace qnvx::meter {

std::uint64_t arm_minute_timer(MeterStore& store) {
  const std::uint64_t now_ms = now_unix_ms();
  store.with_state([&](CombatState& s) {
    s.minute_armed_at_ms = now_ms;
    s.minute_deadline_ms.reset();
  });
  if (base::DEBUG_MODE)
    base::debug_log("[METER-MINUTE] armed: 等第一下伤害开始计时（就绪于 Unix {:.3f}）",
                    unix_seconds(now_ms));
  return now_ms;
}

bool cancel_minute_timer(MeterStore& store) {
  const auto [armed, timing] = store.with_state([](CombatState& s) {
    const std::pair had(s.minute_armed_at_ms.has_value(), s.minute_deadline_ms.has_value());
    s.minute_armed_at_ms.reset();
    s.minute_deadline_ms.reset();
    return had;
  });
  if ((armed || timing) && base::DEBUG_MODE)
    base::debug_log("[METER-MINUTE] cleared: armed={} timing={}", armed, timing);
  return armed || timing;
}

bool expire_minute_readiness(MeterStore& store, std::uint64_t max_wait_ms) {
  const std::uint64_t now_ms = now_unix_ms();
  return store.with_state([&](CombatState& s) {
    // A clock stepped back behind the arming time has waited for nothing yet.
    if (!s.minute_armed_at_ms || now_ms < *s.minute_armed_at_ms ||
        now_ms - *s.minute_armed_at_ms < max_wait_ms)
      return false;
    const std::uint64_t waited_ms = now_ms - *s.minute_armed_at_ms;
    s.minute_armed_at_ms.reset();
    if (base::DEBUG_MODE)
      base::debug_log("[METER-MINUTE] 就绪超时作废（{}s 没打出第一下）→ 回正常统计",
                      unix_seconds(waited_ms));
    return true;
  });
}

MinuteTimerReading minute_timer_state(MeterStore& store) {
  MinuteTimerReading reading = store.with_state([](const CombatState& s) {
    return MinuteTimerReading{s.minute_armed_at_ms, s.minute_deadline_ms, 0};
  });
  reading.now_ms = now_unix_ms();
  return reading;
}

MinuteTimerState minute_timer_view(const MinuteTimerReading& reading) {
  if (!reading.deadline_ms) return {reading.armed_at_ms ? "armed" : "idle"};
  if (*reading.deadline_ms <= reading.now_ms) return {"done"};
  return {"run", std::min(*reading.deadline_ms - reading.now_ms, kMinuteRemainCapMs)};
}

} // namespace qnvx::meter
