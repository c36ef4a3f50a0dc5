#include "meter/minute_commands.h"

#include "base/debug_log.h"
#include "base/json_codec.h"
#include "meter/combat_state.h"
#include "meter/meter_commands.h"
#include "meter/meter_engine.h"
#include "meter/meter_lifecycle.h"
#include "meter/minute_timer.h"

namespace qnvx::meter {

using base::json_form::to_ordered_value;

web_host::Reply meter_minute_arm_command(const web_host::CommandArgs& args,
                                         platform::AppShell& shell) {
  MeterEngine* engine = meter_engine();
  if (!engine) return engine_not_ready(args, shell);
  reset_meter(*engine, true);
  MeterStore& store = meter_store(*engine);
  const std::uint64_t armed_at_ms = arm_minute_timer(store);
  if (base::DEBUG_MODE)
    base::debug_log("[METER-MINUTE] arm: window={}s armedAt={:.3f}（等第一下伤害）",
                    kMinuteWindowMs / 1000, unix_seconds(armed_at_ms));
  const MinuteTimerState state = minute_timer_view(minute_timer_state(store));
  if (base::DEBUG_MODE)
    base::debug_log("[METER-MINUTE] cmd arm -> state={}（等第一下伤害）", state.state);
  return to_ordered_value(state);
}

web_host::Reply meter_minute_cancel_command(const web_host::CommandArgs& args,
                                            platform::AppShell& shell) {
  MeterEngine* engine = meter_engine();
  if (!engine) return engine_not_ready(args, shell);
  const bool had_state = cancel_minute_timer(meter_store(*engine));
  reset_meter(*engine, true);
  if (base::DEBUG_MODE) {
    base::debug_log("[METER-MINUTE] cancel: had_state={}（已停止并重置水表）", had_state);
    base::debug_log("[METER-MINUTE] cmd cancel -> had_state={}", had_state);
  }
  return to_ordered_value(MinuteTimerState{"idle"});
}

web_host::Reply meter_minute_state_command(const web_host::CommandArgs&, platform::AppShell&) {
  MeterStore* store = meter_engine_store();
  return to_ordered_value(store ? minute_timer_view(minute_timer_state(*store))
                                : MinuteTimerState{"idle"});
}

} // namespace qnvx::meter
