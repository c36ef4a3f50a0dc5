#include "input/engine_snapshot.h"

#include <shared_mutex>

#include "base/build_version.h"
#include "base/crash_log.h"
#include "base/json_codec.h"
#include "capture/capture_health.h"
#include "capture/capture_store.h"
#include "input/engine_context.h"
#include "input/lghub_output.h"
#include "input/sequence_player.h"

namespace qnvx::input {

base::SkillSequenceConfig shown_sequence(base::SkillSequenceConfig sequence) {
  sequence.loopCount = clamped_loop_count(sequence);
  sequence.triggerMode = is_toggle_mode(sequence) ? "toggle" : "hold";
  return sequence;
}

const base::SkillSequenceConfig* lead_sequence(const base::Profile& profile) {
  if (profile.sequences.empty()) return nullptr;
  for (const base::SkillSequenceConfig& sequence : profile.sequences)
    if (sequence.enabled) return &sequence;
  return &profile.sequences.front();
}

EngineSnapshot take_engine_snapshot() {
  const EngineContext context = engine_context();
  base::AppConfig config;
  {
    std::shared_lock lock(context.config_mutex);
    config = context.config;
  }
  EngineSnapshot snapshot;
  snapshot.currentKey = context.current_key.get();
  snapshot.error = context.engine.error.get();
  snapshot.stats = context.engine.stats.get();
  snapshot.phase = phase_text(context.engine.phase);

  const base::Profile& active = base::active_profile(config);
  snapshot.skillSequences.reserve(active.sequences.size());
  for (const base::SkillSequenceConfig& sequence : active.sequences)
    snapshot.skillSequences.push_back(shown_sequence(sequence));
  if (const base::SkillSequenceConfig* lead = lead_sequence(active))
    snapshot.skillSequence = shown_sequence(*lead);

  snapshot.hotkeys = std::move(config.hotkey_bindings);
  snapshot.activeProfile = config.active_profile;
  snapshot.profiles = std::move(config.profiles);
  snapshot.build = base::BUILD_VERSION;
  snapshot.chatBarEnabled = config.chat_bar_enabled;
  snapshot.chatHotkey = std::move(config.chat_hotkey);
  snapshot.chatActivateMs = config.chat_activate_ms;
  snapshot.chatImeWaitMs = config.chat_ime_wait_ms;
  snapshot.chatStepMs = config.chat_step_ms;
  snapshot.chatEnterHoldMs = config.chat_enter_hold_ms;
  snapshot.debugMode = config.debug_mode;
  snapshot.lghubAvailable = probe_lghub(false);
  snapshot.directionMonitor = config.direction_monitor;
  snapshot.ballSize = config.ball_size.value_or(72);
  snapshot.ballLocked = config.ball_locked.value_or(false);
  snapshot.ballClickThrough = config.ball_click_through.value_or(false);
  if (auto main = capture::capture_main_actor()) snapshot.characterName = std::move(main->name);
  return snapshot;
}

void announce_config_changed(platform::AppShell& shell) {
  (void)shell.emit("config-changed", base::json_form::write_text(take_engine_snapshot(),
                                                                 base::json_form::Layout::compact));
}

std::string snapshot_with_health(std::string_view command, std::string fallback) {
  return base::guard_read_command(
      command,
      [] {
        std::string text =
            base::json_form::write_text(take_engine_snapshot(), base::json_form::Layout::compact,
                                        base::json_form::Dialect::library);
        text.pop_back(); // the closing brace
        text += R"(,"captureHealth":)";
        text += capture::read_capture_health().dump(
            -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text += '}';
        return text;
      },
      std::move(fallback));
}

} // namespace qnvx::input
