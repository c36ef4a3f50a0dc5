#include "input/key_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "capture/character_names.h"
#include "input/engine_context.h"
#include "input/key_names.h"
#include "input/sequence_player.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::input {
namespace {

// Modifier triggers are never marked held: their events always pass.
constexpr std::string_view kModifierTriggers[] = {"Alt", "Meta", "Shift", "Control"};
constexpr std::size_t kExaminedTriggers = 28;
constexpr std::chrono::seconds kStoppingTime{1};

void set_phase(EngineState& engine, EnginePhase phase) {
  engine.phase = phase;
  // Only a running engine withholds its triggers from the game.
  platform::input_hooks().renew_swallowing();
  emit_text_event("phase-changed", std::string(phase_text(phase)));
}

struct StartSettings {
  std::size_t key_count = 0;
  std::vector<std::string> triggers; // of the enabled sequences: trimmed, once each, at most 28
};

StartSettings start_settings(const EngineContext& context) {
  std::shared_lock lock(context.config_mutex);
  const base::Profile& profile = base::active_profile(context.config);
  StartSettings settings{profile.keys.size(), {}};
  for (const base::SkillSequenceConfig& sequence : profile.sequences) {
    if (settings.triggers.size() == kExaminedTriggers) break;
    if (!sequence.enabled) continue;
    std::string trigger(capture::trim_white_space(sequence.triggerKey));
    if (trigger.empty() || std::ranges::find(settings.triggers, trigger) != settings.triggers.end())
      continue;
    settings.triggers.push_back(std::move(trigger));
  }
  return settings;
}

void mark_held_triggers(const std::vector<std::string>& triggers) {
  std::vector<std::string_view> marked;
  for (const std::string& name : triggers) {
    if (std::ranges::find(kModifierTriggers, name) != std::end(kModifierTriggers)) continue;
    const auto bit = held_bit_of(name);
    if (!bit || !is_physically_down(name)) continue;
    mark_held(PHYS_HELD, *bit);
    marked.push_back(name);
  }
  for (std::string_view name : marked)
    base::debug_log("[HOLD-PASS] key={} marked phys=1 at=F10", name);
}

// The end of a normal stop. The phase moves only from stopping, so a start or an immediate
// stop that came meanwhile keeps the phase it set.
void settle_stopping(const EngineContext& context) {
  if (context.engine.phase != EnginePhase::stopping) return;
  context.current_key.set(std::nullopt);
  EnginePhase stopping = EnginePhase::stopping;
  if (context.engine.phase.compare_exchange_strong(stopping, EnginePhase::idle))
    emit_text_event("phase-changed", std::string(phase_text(EnginePhase::idle)));
}

void settle_later(const EngineContext& context) {
  const platform::Clock& clock = platform::clock();
  auto started = platform::start_detached("engine-settle", [context, &clock] {
    clock.sleep_for(kStoppingTime);
    settle_stopping(context);
  });
  if (started) return;
  // Without its thread the stop settles at once rather than stay stopping.
  base::debug_log("[KEY-ENGINE] stop: no thread for the idle step ({}); idle at once",
                  started.error());
  settle_stopping(context);
}

} // namespace

void engine_start() {
  EngineContext context = engine_context();
  EngineState& engine = context.engine;
  const StartSettings settings = start_settings(context);
  if (settings.key_count == 0) {
    engine.error.set(context.message_text("err.no_key"));
    set_phase(engine, EnginePhase::error);
    return;
  }
  context.current_key.set(std::nullopt);
  engine.pressing.set(std::nullopt);
  engine.seq_toggle_armed = false;
  engine.error.set(std::nullopt);
  clear_held(PHYS_HELD);
  mark_held_triggers(settings.triggers);
  set_phase(engine, EnginePhase::running);
  emit_text_event("current-key", "");
}

void engine_stop(platform::AppShell&, bool immediate) {
  EngineContext context = engine_context();
  EngineState& engine = context.engine;
  if (immediate) {
    context.current_key.set(std::nullopt);
    engine.pressing.set(std::nullopt);
  } else if (engine.phase == EnginePhase::stopping) {
    return;
  }
  // A normal stop leaves the current key to the repeat, which ends at its next step.
  const auto trigger = stop_sequence(context);
  clear_held(PHYS_HELD);
  set_phase(engine, immediate ? EnginePhase::idle : EnginePhase::stopping);
  if (trigger) emit_seq_finished("cancelled", "app-stop", false, 0, *trigger);
  if (!immediate) settle_later(context);
}

void toggle_engine(platform::AppShell& shell) {
  switch (phase_of(engine_context().engine.phase)) {
  case EnginePhase::running:
    engine_stop(shell, false);
    return;
  case EnginePhase::stopping:
    engine_stop(shell, true);
    engine_start();
    return;
  case EnginePhase::idle:
  case EnginePhase::error:
    engine_start();
    return;
  }
}

void add_run_second() {
  EngineState& engine = engine_context().engine;
  if (engine.phase != EnginePhase::running) return;
  engine.stats.with([](RunStats& stats) { ++stats.runSeconds; });
}

std::size_t active_profile_key_count() {
  const EngineContext context = engine_context();
  std::shared_lock lock(context.config_mutex);
  return base::active_profile(context.config).keys.size();
}

void emit_text_event(std::string_view event, std::string text) {
  base::post_ui_job(base::EmitText{event, std::move(text)});
}

} // namespace qnvx::input
