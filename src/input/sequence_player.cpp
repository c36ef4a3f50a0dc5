#include "input/sequence_player.h"

#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "input/key_engine.h"
#include "input/key_output.h"

namespace qnvx::input {

void press_key(std::string_view name, bool down) {
  const EngineContext context = engine_context();
  bool use_lghub = false;
  {
    std::shared_lock lock(context.config_mutex);
    use_lghub = base::active_profile(context.config).backend == "lghub";
  }
  send_key(name, down, use_lghub);
}

std::optional<std::string> stop_sequence(EngineContext& context) {
  EngineState& engine = context.engine;
  std::optional<std::string> trigger = engine.seq_trigger.get();
  const bool was_playing = engine.seq_holding;
  ++engine.seq_gen;
  engine.seq_holding = false;
  engine.seq_trigger.set(std::nullopt);
  engine.seq_toggle_armed = false;
  emit_text_event("current-key", context.current_key.get().value_or(""));
  if (!was_playing) return std::nullopt;
  return trigger;
}

void cancel_sequence(std::string_view cause) {
  EngineContext context = engine_context();
  auto trigger = stop_sequence(context);
  if (!trigger) return;
  emit_seq_finished("interrupted", cause, false, 0, *trigger);
  if (base::DEBUG_MODE)
    base::debug_log("[SEQ-CANCEL] cause={} trigger={} 方案变更 → 序列已停", cause, *trigger);
}

void emit_seq_finished(std::string_view reason, std::string_view cause, bool with_rounds,
                       std::uint32_t rounds, std::string_view trigger_key) {
  nlohmann::ordered_json finished;
  finished["reason"] = reason;
  finished["cause"] = cause;
  finished["rounds"] = reason == "completed" && with_rounds ? nlohmann::ordered_json(rounds)
                                                            : nlohmann::ordered_json();
  finished["triggerKey"] = trigger_key;
  base::post_event("seq-finished", std::move(finished));
}

} // namespace qnvx::input
