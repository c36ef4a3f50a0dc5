#include "input/sequence_player.h"

#include <algorithm>
#include <shared_mutex>
#include <vector>

#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "input/key_engine.h"
#include "input/key_names.h"
#include "input/key_output.h"
#include "input/key_repeat.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::input {
namespace {

constexpr std::uint32_t kMostRounds = 999;
constexpr std::uint64_t kTapHalfMs = 25;
constexpr std::uint64_t kWaitSliceMs = 5;

// One playback as its thread sees it.
struct Playback {
  const EngineContext& context;
  const platform::Clock& clock;
  const base::SkillSequenceConfig& sequence;
  std::uint64_t token;
  std::vector<std::string> held; // pressed by "down" steps and not let go, in press order
  std::uint32_t round = 0;
};

// The token is current: the engine runs and no newer playback has started.
bool owns_playback(const Playback& playback) {
  const EngineState& engine = playback.context.engine;
  return engine.phase == EnginePhase::running && engine.seq_gen == playback.token;
}

bool may_play(const Playback& playback) {
  return owns_playback(playback) && playback.context.engine.seq_holding;
}

// The trigger, when the engine still names it and it is in fact down: the playing flag is set
// again, since the release the engine saw did not happen.
std::optional<std::string> heal_playback(const Playback& playback) {
  EngineState& engine = playback.context.engine;
  std::optional<std::string> trigger = engine.seq_trigger.get();
  if (!trigger || !is_physically_down(*trigger)) return std::nullopt;
  engine.seq_holding = true;
  return trigger;
}

bool is_held_by(const Playback& playback, const std::string& key) {
  return std::ranges::find(playback.held, key) != playback.held.end();
}

void let_go(Playback& playback, const std::string& key) {
  press_key(key, false);
  std::erase(playback.held, key);
}

void perform_step(Playback& playback, const base::SkillSequenceStep& step) {
  switch (step.action) {
  case base::SeqStepAction::tap:
    if (is_held_by(playback, step.key)) {
      let_go(playback, step.key);
      sleep_ms(playback.clock, kTapHalfMs);
    }
    press_key(step.key, true);
    sleep_ms(playback.clock, kTapHalfMs);
    press_key(step.key, false);
    count_press(playback.context.engine, step.key);
    return;
  case base::SeqStepAction::down:
    if (is_held_by(playback, step.key)) return;
    press_key(step.key, true);
    playback.held.push_back(step.key);
    count_press(playback.context.engine, step.key);
    return;
  case base::SeqStepAction::up:
    if (is_held_by(playback, step.key)) let_go(playback, step.key);
    return;
  }
}

// Waits in slices of at most 5 ms while the playback may go on; false when it must end.
bool wait_step(Playback& playback, std::uint64_t wait_ms) {
  if (!playback.context.engine.seq_holding && owns_playback(playback)) {
    if (auto trigger = heal_playback(playback); trigger && base::DEBUG_MODE)
      base::debug_log(
          "[SEQ-HEAL] 触发键 {} 事件流 up 但物理仍按住 → seq_holding 自愈（假 up 防御）", *trigger);
  }
  while (wait_ms > 0) {
    if (may_play(playback)) {
      const std::uint64_t slice = std::min(wait_ms, kWaitSliceMs);
      sleep_ms(playback.clock, slice);
      wait_ms -= slice;
      continue;
    }
    if (!owns_playback(playback)) return false;
    const auto trigger = heal_playback(playback);
    if (!trigger) return false;
    if (base::DEBUG_MODE)
      base::debug_log("[SEQ-HEAL] 退出检查：{} 物理仍按住 → 自愈继续", *trigger);
  }
  return true;
}

// One round of steps; false when the playback must end.
bool play_round(Playback& playback) {
  const bool humanize = playback.sequence.humanize;
  for (const base::SkillSequenceStep& step : playback.sequence.steps) {
    if (!may_play(playback)) return false;
    perform_step(playback, step);
    if (!wait_step(playback, step_wait(step.delayMs, humanize, humanize ? jitter_rng() : 0)))
      return false;
  }
  return true;
}

// Keys held down through the round are pressed again, in case the game dropped them.
void reassert_held(const Playback& playback) {
  if (playback.held.empty()) return;
  for (const std::string& key : playback.held)
    press_key(key, true);
  if (base::DEBUG_MODE)
    base::debug_log("[SEQ-HOLD-REASSERT] round={} 重申按住键 {}", playback.round, playback.held);
}

void end_playback(Playback& playback, bool completed) {
  EngineState& engine = playback.context.engine;
  // An older player leaves the trigger to the newer one.
  if (engine.seq_gen == playback.token) {
    engine.seq_trigger.set(std::nullopt);
    emit_text_event("current-key", playback.context.current_key.get().value_or(""));
    if (base::DEBUG_MODE) base::debug_log_str("[SEQ-LOOP] end");
  }
  if (!playback.held.empty()) {
    for (const std::string& key : playback.held)
      press_key(key, false);
    if (base::DEBUG_MODE) base::debug_log("[SEQ-LOOP] released held keys: {}", playback.held);
  }
  if (completed)
    emit_seq_finished("completed", "trigger-toggle", true, playback.round,
                      playback.sequence.triggerKey);
  engine.seq_injected.with([&](std::map<std::string, std::uint64_t>& injected) {
    std::erase_if(injected, [&](const auto& entry) { return entry.second == playback.token; });
  });
}

void sequence_worker(const EngineContext& context, const platform::Clock& clock,
                     const base::SkillSequenceConfig& sequence, std::uint64_t token) {
  const std::optional<std::uint32_t> limit = round_limit(sequence);
  if (base::DEBUG_MODE)
    base::debug_log("[SEQ-LOOP] start gen={} steps={} humanize={} loop={}", token,
                    sequence.steps.size(), sequence.humanize, base::debug_form(limit));
  context.engine.seq_injected.with([&](std::map<std::string, std::uint64_t>& injected) {
    injected.clear();
    for (const base::SkillSequenceStep& step : sequence.steps)
      injected[step.key] = token;
  });
  Playback playback{context, clock, sequence, token, {}, 0};
  bool completed = false;
  for (;;) {
    ++playback.round;
    if (!play_round(playback)) break;
    reassert_held(playback);
    if (limit && playback.round >= *limit) {
      if (base::DEBUG_MODE) base::debug_log("[SEQ-LOOP] 完成 {} 轮自动结束", *limit);
      completed = true;
      break;
    }
  }
  end_playback(playback, completed);
}

} // namespace

bool is_toggle_mode(const base::SkillSequenceConfig& sequence) {
  return sequence.triggerMode == "toggle";
}

std::optional<std::uint32_t> clamped_loop_count(const base::SkillSequenceConfig& sequence) {
  if (!sequence.loopCount) return std::nullopt;
  return std::clamp(*sequence.loopCount, std::uint32_t{1}, kMostRounds);
}

std::optional<std::uint32_t> round_limit(const base::SkillSequenceConfig& sequence) {
  return is_toggle_mode(sequence) ? clamped_loop_count(sequence) : std::nullopt;
}

std::uint64_t step_wait(std::uint32_t delay_ms, bool humanize, std::uint64_t draw) {
  const std::uint64_t delay = std::max<std::uint64_t>(1, delay_ms);
  if (!humanize) return delay;
  return std::max<std::uint64_t>(1, jittered(delay, std::max<std::uint64_t>(1, delay / 5), draw));
}

void sequence_thread(base::SkillSequenceConfig sequence, std::uint64_t token) {
  const EngineContext context = engine_context();
  const platform::Clock& clock = platform::clock();
  const std::string trigger = sequence.triggerKey;
  auto started = platform::start_detached("seq-player",
                                          [context, &clock, sequence = std::move(sequence), token] {
                                            sequence_worker(context, clock, sequence, token);
                                          });
  if (!started)
    base::debug_log("[SEQ-LOOP] trigger={}: no thread for the playback ({})", trigger,
                    started.error());
}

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
