#include "input/key_events.h"

#include <algorithm>
#include <array>
#include <shared_mutex>
#include <span>
#include <utility>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "input/chat_flags.h"
#include "input/engine_context.h"
#include "input/key_engine.h"
#include "input/key_repeat.h"
#include "input/sequence_player.h"

namespace qnvx::input {
namespace {

// The facts a decision reads, each as one bit, and the sets of them a rule allows.
enum : std::uint8_t { kThisKey = 1, kOtherKey = 2, kNoKey = 4 }; // a key slot against the key
constexpr std::uint8_t kAnySlot = kThisKey | kOtherKey | kNoKey;
constexpr std::uint8_t kSomeKey = kThisKey | kOtherKey;
constexpr std::uint8_t kOtherOrNone = kOtherKey | kNoKey;
enum : std::uint8_t { kTap = 1, kBoth = 2, kHold = 4 }; // the effective mode
constexpr std::uint8_t kAnyMode = kTap | kBoth | kHold;
constexpr std::uint8_t kNotTap = kBoth | kHold;
enum : std::uint8_t { kListed = 1, kUnlisted = 2 }; // whether the key is whitelisted
constexpr std::uint8_t kListedOrNot = kListed | kUnlisted;

template <class Action, std::size_t N> struct Rule {
  std::array<std::uint8_t, N> allowed; // per fact
  Action action;
};

// The action of the first rule that allows every fact.
template <class Action, std::size_t N>
Action decide(std::span<const Rule<Action, N>> rules, const std::array<std::uint8_t, N>& facts) {
  for (const Rule<Action, N>& rule : rules) {
    bool allowed = true;
    for (std::size_t i = 0; i < N; ++i)
      allowed = allowed && (rule.allowed[i] & facts[i]) != 0;
    if (allowed) return rule.action;
  }
  return Action::nothing;
}

enum class DownAction {
  nothing,
  renew_press,   // a press of the repeating key again: tap_rel := false
  no_interrupt,  // a held key repeats; nothing interrupts it
  tap_repress,   // the tapped key again: it keeps repeating
  switch_repeat, // stop the other key's repeat, then start this key's
  start_repeat,
  stop_by_other, // a key outside the whitelist stops the repeat
};

// Facts: pressing, current key, whitelisted, mode.
constexpr Rule<DownAction, 4> kDownRules[] = {
    {{kThisKey, kAnySlot, kListedOrNot, kAnyMode}, DownAction::renew_press},
    {{kOtherKey, kAnySlot, kListedOrNot, kAnyMode}, DownAction::no_interrupt},
    {{kNoKey, kThisKey, kListed, kTap}, DownAction::tap_repress},
    {{kNoKey, kThisKey, kListed, kNotTap}, DownAction::renew_press},
    {{kNoKey, kOtherKey, kListed, kAnyMode}, DownAction::switch_repeat},
    {{kNoKey, kNoKey, kListed, kAnyMode}, DownAction::start_repeat},
    {{kNoKey, kSomeKey, kUnlisted, kAnyMode}, DownAction::stop_by_other},
    {{kNoKey, kNoKey, kUnlisted, kAnyMode}, DownAction::nothing},
};

enum class UpAction {
  nothing,
  other_up,       // another key's release while a held key repeats
  end_tap_press,  // pressing := none; the tap repeat goes on
  mark_released,  // tap_rel := true; the worker finishes the tap count
  release_orphan, // tap_rel := true, and the repeat of another key or none is dropped
  release_hold,   // the held key's release stops its repeat
  stop_repeat,    // the release of the current key stops its repeat
};

// Facts: pressing, mode, current key.
constexpr Rule<UpAction, 3> kUpRules[] = {
    {{kOtherKey, kAnyMode, kAnySlot}, UpAction::other_up},
    {{kThisKey, kTap, kAnySlot}, UpAction::end_tap_press},
    {{kThisKey, kBoth, kThisKey}, UpAction::mark_released},
    {{kThisKey, kBoth, kOtherOrNone}, UpAction::release_orphan},
    {{kThisKey, kHold, kAnySlot}, UpAction::release_hold},
    {{kNoKey, kTap, kAnySlot}, UpAction::nothing},
    {{kNoKey, kBoth, kAnySlot}, UpAction::mark_released},
    {{kNoKey, kHold, kThisKey}, UpAction::stop_repeat},
    {{kNoKey, kHold, kOtherOrNone}, UpAction::nothing},
};

std::uint8_t slot_fact(const std::optional<std::string>& slot, std::string_view key) {
  if (!slot) return kNoKey;
  return *slot == key ? kThisKey : kOtherKey;
}

std::uint8_t mode_fact(std::string_view mode) {
  if (mode == "tap") return kTap;
  return mode == "both" ? kBoth : kHold;
}

// What an event of the key needs of the active profile, read under one settings lock.
struct KeyView {
  bool listed = false;
  std::string mode;
  std::optional<base::SkillSequenceConfig> sequence; // the first enabled one it triggers
};

KeyView view_key(const EngineContext& context, std::string_view key) {
  std::shared_lock lock(context.config_mutex);
  const base::Profile& profile = base::active_profile(context.config);
  KeyView view{find_key_config(profile, key) != nullptr, effective_key_mode(profile, key), {}};
  const auto sequence =
      std::ranges::find_if(profile.sequences, [&](const base::SkillSequenceConfig& s) {
        return s.enabled && s.triggerKey == key;
      });
  if (sequence != profile.sequences.end()) view.sequence = *sequence;
  return view;
}

bool is_current_echo(const EngineContext& context, std::string_view key) {
  const auto generation = is_sequence_echo(key);
  return generation && *generation == context.engine.seq_gen;
}

// The repeat state as the "[DOWN]" and "[UP]" lines show it.
struct RepeatState {
  std::optional<std::string> pressing;
  std::optional<std::string> current;
  bool tap_rel = false;
};

RepeatState read_repeat_state(const EngineContext& context) {
  return {context.engine.pressing.get(), context.current_key.get(), context.engine.tap_rel.get()};
}

void drop_repeat(const EngineContext& context) {
  context.current_key.set(std::nullopt);
  context.engine.pressing.set(std::nullopt);
}

void stop_other_repeat(const EngineContext& context) {
  drop_repeat(context);
  context.engine.tap_rel.set(false);
  emit_text_event("current-key", "");
}

void start_repeat(const EngineContext& context, std::string_view key, std::string_view mode) {
  EngineState& engine = context.engine;
  context.current_key.set(std::string(key));
  const std::uint64_t token = engine.spray_gen.fetch_add(1) + 1;
  engine.pressing.set(mode == "tap" ? std::nullopt : std::optional<std::string>(key));
  engine.tap_rel.set(false);
  emit_text_event("current-key", std::string(key));
  emit_text_event("active-kind", "spray");
  key_repeat_thread(std::string(key), token);
}

void repeat_key_down(const EngineContext& context, std::string_view key, const KeyView& view) {
  const RepeatState state = read_repeat_state(context);
  if (base::DEBUG_MODE)
    base::debug_log("[DOWN] key={} whitelist={} | pressing={} current={} tap_rel={}", key,
                    view.listed, base::debug_form(state.pressing), base::debug_form(state.current),
                    state.tap_rel);
  const DownAction action = decide<DownAction, 4>(
      kDownRules, {slot_fact(state.pressing, key), slot_fact(state.current, key),
                   view.listed ? kListed : kUnlisted, mode_fact(view.mode)});
  switch (action) {
  case DownAction::nothing:
    return;
  case DownAction::renew_press:
    context.engine.tap_rel.set(false);
    return;
  case DownAction::no_interrupt:
    if (base::DEBUG_MODE)
      base::debug_log("[NO-INTERRUPT] main={} by={} (不打断语义)", *state.pressing, key);
    return;
  case DownAction::tap_repress:
    if (base::DEBUG_MODE)
      base::debug_log("[TAP-REPRESS] key={} 再按保持连发（仅白名单外键可停）", key);
    return;
  case DownAction::switch_repeat:
    stop_other_repeat(context);
    start_repeat(context, key, view.mode);
    return;
  case DownAction::start_repeat:
    start_repeat(context, key, view.mode);
    return;
  case DownAction::stop_by_other:
    stop_other_repeat(context);
    if (base::DEBUG_MODE) base::debug_log("[STOP-BY-OTHER] key={} 白名单外键停止连发", key);
    return;
  }
}

void repeat_key_up(const EngineContext& context, std::string_view key, const KeyView& view) {
  EngineState& engine = context.engine;
  const RepeatState state = read_repeat_state(context);
  if (base::DEBUG_MODE)
    base::debug_log("[UP] key={} | pressing={} current={} tap_rel={}", key,
                    base::debug_form(state.pressing), base::debug_form(state.current),
                    state.tap_rel);
  const UpAction action =
      decide<UpAction, 3>(kUpRules, {slot_fact(state.pressing, key), mode_fact(view.mode),
                                     slot_fact(state.current, key)});
  switch (action) {
  case UpAction::nothing:
    return;
  case UpAction::other_up:
    if (base::DEBUG_MODE)
      base::debug_log("[OTHER-UP] key={} main={} (no-op, 不打断语义)", key, *state.pressing);
    return;
  case UpAction::end_tap_press:
    engine.pressing.set(std::nullopt);
    return;
  case UpAction::mark_released:
    engine.tap_rel.set(true);
    return;
  case UpAction::release_orphan:
    engine.tap_rel.set(true);
    drop_repeat(context);
    emit_text_event("current-key", "");
    return;
  case UpAction::release_hold:
    // Lock order: the current key, then pressing.
    context.current_key.with([&](std::optional<std::string>& current) {
      if (current == key) current.reset();
      engine.pressing.set(std::nullopt);
    });
    emit_text_event("current-key", "");
    return;
  case UpAction::stop_repeat:
    drop_repeat(context);
    emit_text_event("current-key", "");
    return;
  }
}

// The start of a playback: the next seq_gen is its token, the trigger is shown as current.
std::uint64_t begin_playback(const EngineContext& context, std::string_view key) {
  EngineState& engine = context.engine;
  const std::uint64_t token = engine.seq_gen.fetch_add(1) + 1;
  engine.seq_trigger.set(std::string(key));
  engine.seq_holding = true;
  emit_text_event("current-key", std::string(key));
  emit_text_event("active-kind", "sequence");
  return token;
}

// A trigger's release ends the playback; only the playing trigger's release announces it.
// The playing trigger of a hold-mode sequence stays named for its player, which tests it
// once more (a release seen while the key is in fact still down does not end the playback)
// and clears it when it ends.
void end_playback_on_release(const EngineContext& context, std::string_view key,
                             std::string_view cause) {
  EngineState& engine = context.engine;
  const bool same = engine.seq_holding && engine.seq_trigger.get() == key;
  engine.seq_holding = false;
  if (!same || cause != "hold-release") engine.seq_trigger.set(std::nullopt);
  emit_text_event("current-key", context.current_key.get().value_or(""));
  if (same) emit_seq_finished("cancelled", cause, false, 0, key);
}

void trigger_key_down(const EngineContext& context, std::string_view key,
                      base::SkillSequenceConfig sequence) {
  EngineState& engine = context.engine;
  const bool playing = engine.seq_holding && engine.seq_trigger.get() == key;
  if (is_toggle_mode(sequence)) {
    // The toggle happens on the release.
    engine.seq_toggle_armed = playing;
    if (base::DEBUG_MODE)
      base::debug_log("[SEQ-DOWN] key={} toggle 模式：按下不处理（松开时切换）was_playing={}", key,
                      playing);
    return;
  }
  if (playing) {
    // The keyboard's own auto-repeat of a held trigger.
    if (base::DEBUG_MODE)
      base::debug_log("[SEQ-DOWN] key={} 自动重复/重复按下 → 忽略（已在播）", key);
    return;
  }
  if (base::DEBUG_MODE)
    base::debug_log("[SEQ-DOWN] key={} steps={} 启动序列播放", key, sequence.steps.size());
  const std::uint64_t token = begin_playback(context, key);
  sequence_thread(std::move(sequence), token);
}

} // namespace

const base::KeyConfig* find_key_config(const base::Profile& profile, std::string_view key) {
  const auto found = std::ranges::find(profile.keys, key, &base::KeyConfig::key);
  return found == profile.keys.end() ? nullptr : &*found;
}

std::string effective_key_mode(const base::Profile& profile, std::string_view key) {
  const base::KeyConfig* config = find_key_config(profile, key);
  if (!config || (config->mode == "tap" && profile.backend != "lghub")) return "hold";
  return config->mode;
}

std::optional<std::uint64_t> is_sequence_echo(std::string_view key) {
  EngineState& engine = engine_context().engine;
  if (!engine.seq_holding) return std::nullopt;
  return engine.seq_injected.with(
      [&](const std::map<std::string, std::uint64_t>& injected) -> std::optional<std::uint64_t> {
        const auto found = injected.find(std::string(key));
        if (found == injected.end()) return std::nullopt;
        return found->second;
      });
}

void on_key_down(std::string_view key) {
  if (chat_holds_keyboard()) {
    if (base::DEBUG_MODE) base::debug_log("[TRIGGER] 喊话窗占用中 → 不启动连发（key={}）", key);
    return;
  }
  const EngineContext context = engine_context();
  if (is_current_echo(context, key)) {
    if (base::DEBUG_MODE) base::debug_log("[SEQ-SWALLOW] key={} 序列在播，忽略注入回显", key);
    return;
  }
  if (context.engine.phase != EnginePhase::running) return;
  KeyView view = view_key(context, key);
  if (view.sequence && !view.sequence->steps.empty()) {
    trigger_key_down(context, key, std::move(*view.sequence));
    return;
  }
  repeat_key_down(context, key, view);
}

void on_key_up(std::string_view key) {
  const EngineContext context = engine_context();
  EngineState& engine = context.engine;
  if (engine.phase != EnginePhase::running) return;
  if (is_current_echo(context, key)) {
    if (base::DEBUG_MODE) base::debug_log("[SEQ-SWALLOW-UP] key={} 序列在播，忽略注入回显", key);
    return;
  }
  KeyView view = view_key(context, key);
  if (view.sequence && is_toggle_mode(*view.sequence)) {
    // A toggle trigger's release never reaches the repeat.
    if (engine.seq_toggle_armed.exchange(false)) {
      end_playback_on_release(context, key, "trigger-toggle");
      if (base::DEBUG_MODE) base::debug_log("[SEQ-TOGGLE] key={} 松开 → 停止播放", key);
      return;
    }
    if (view.sequence->steps.empty()) return;
    const std::uint64_t token = begin_playback(context, key);
    if (base::DEBUG_MODE)
      base::debug_log("[SEQ-TOGGLE] key={} 松开 → 开始播放 gen={} steps={}", key, token,
                      view.sequence->steps.size());
    sequence_thread(std::move(*view.sequence), token);
    return;
  }
  if (view.sequence) {
    end_playback_on_release(context, key, "hold-release");
    if (base::DEBUG_MODE)
      base::debug_log("[SEQ-UP] key={} 松开 → 序列播放停止（连发不受影响）", key);
  }
  repeat_key_up(context, key, view);
}

bool mouse_release_decision(const MouseRelease& release) {
  // A held button's release always passes.
  const bool swallow = release.swallow && !release.held;
  if (release.injected) {
    if (release.held && release.held_bit && !release.button_down)
      unmark_held(PHYS_HELD, *release.held_bit);
    return swallow;
  }
  if (release.held && release.held_bit) unmark_held(PHYS_HELD, *release.held_bit);
  MOUSE_PHYS_BUTTONS &= static_cast<std::uint8_t>(~mouse_phys_bit(release.button));
  return swallow;
}

} // namespace qnvx::input
