#include "input/sequence_commands.h"

#include <algorithm>
#include <expected>
#include <shared_mutex>

#include "base/utf8.h"
#include "capture/character_names.h"
#include "input/engine_context.h"
#include "input/engine_snapshot.h"
#include "input/hotkeys.h"
#include "input/key_names.h"
#include "input/sequence_player.h"

namespace qnvx::input {
namespace {

constexpr std::uint32_t kMaxDelayMs = 60'000;
constexpr std::size_t kMaxNameCharacters = 24;

bool is_bare_key(std::string_view binding, std::string_view key) {
  const auto hotkey = check_hotkey_text(binding);
  return hotkey && !hotkey->alt && !hotkey->ctrl && !hotkey->shift && hotkey->name == key;
}

// Trimmed of Unicode white space, then cut to its first 24 characters.
std::string stored_name(std::string_view name) {
  return base::first_code_points(capture::trim_white_space(name), kMaxNameCharacters);
}

// A key as it is stored; the refusal for a non-empty text that names no key.
std::expected<void, std::string> canonicalize(std::string& key, const EngineContext& context) {
  if (key.empty()) return {};
  auto name = canonical_key_name(key);
  if (!name) return std::unexpected(context.message_text("err.invalid_key"));
  key = std::move(*name);
  return {};
}

// The sequence as it is stored, or the refusal of a key in it.
std::expected<base::SkillSequenceConfig, std::string>
stored_sequence(base::SkillSequenceConfig sequence, const EngineContext& context) {
  sequence = normalize_sequence(std::move(sequence));
  sequence.name = stored_name(sequence.name);
  sequence.triggerMode = is_toggle_mode(sequence) ? "toggle" : "hold";
  if (auto valid = canonicalize(sequence.triggerKey, context); !valid)
    return std::unexpected(valid.error());
  for (base::SkillSequenceStep& step : sequence.steps)
    if (auto valid = canonicalize(step.key, context); !valid) return std::unexpected(valid.error());
  if (sequence.steps.empty() || sequence.triggerKey.empty()) sequence.enabled = false;
  return sequence;
}

// The index of the stored sequence that a store edits; the list's size when there is none.
std::size_t self_entry(const std::vector<base::SkillSequenceConfig>& sequences,
                       const base::SkillSequenceConfig& fresh,
                       const std::optional<std::string>& old_name) {
  const std::string& lookup = old_name ? *old_name : fresh.name;
  const bool by_trigger = lookup.empty(); // also for an oldName given as an empty text
  const auto self = std::ranges::find_if(sequences, [&](const base::SkillSequenceConfig& s) {
    return by_trigger ? s.name.empty() && s.triggerKey == fresh.triggerKey : s.name == lookup;
  });
  return static_cast<std::size_t>(self - sequences.begin());
}

// Why `fresh` may not replace entry `self` (or join the list): a message text; none when
// it may.
std::optional<std::string> refusal(const base::AppConfig& config,
                                   const base::SkillSequenceConfig& fresh, std::size_t self,
                                   const EngineContext& context) {
  const base::Profile& profile = base::active_profile(config);
  const std::vector<base::SkillSequenceConfig>& sequences = profile.sequences;
  const bool has_self = self < sequences.size();
  const std::string& trigger = fresh.triggerKey;
  if (fresh.enabled) {
    if (std::ranges::any_of(profile.keys, [&](const auto& k) { return k.key == trigger; }))
      return context.message_format("err.seq_key_conflict", {{"k", trigger}});
    for (std::size_t i = 0; i < sequences.size(); ++i)
      if (i != self && sequences[i].enabled && sequences[i].triggerKey == trigger)
        return context.message_format("err.seq_trigger_dup", {{"k", trigger}});
    const bool kept_trigger =
        has_self && sequences[self].enabled && sequences[self].triggerKey == trigger;
    if (!kept_trigger) {
      if (auto hotkey = check_hotkey_conflicts(config, trigger))
        return context.message_format(
            "err.seq_vs_hotkey",
            {{"k", trigger}, {"name", hotkey->label}, {"hk", hotkey->binding}});
    }
  }
  if (!fresh.name.empty())
    for (std::size_t i = 0; i < sequences.size(); ++i)
      if (i != self && sequences[i].name == fresh.name)
        return context.message_format("err.seq_name_dup", {{"k", fresh.name}});
  // Checked before the playing sequence is touched, so that this refusal leaves it alone too.
  if (!has_self && sequences.size() >= kMaxSequences)
    return context.message_format("err.seq_max", {{"n", std::to_string(kMaxSequences)}});
  return std::nullopt;
}

} // namespace

std::optional<HotkeyConflict> check_hotkey_conflicts(const base::AppConfig& settings,
                                                     std::string_view key) {
  for (const BindingSlot& entry : kBindingSlots) {
    const std::string& binding = settings.hotkey_bindings.*entry.text;
    if (is_bare_key(binding, key)) return HotkeyConflict{entry.label, binding};
  }
  if (settings.chat_bar_enabled && is_bare_key(settings.chat_hotkey, key))
    return HotkeyConflict{kChatHotkeyLabel, settings.chat_hotkey};
  return std::nullopt;
}

base::SkillSequenceConfig normalize_sequence(base::SkillSequenceConfig sequence) {
  if (sequence.steps.size() > kMaxSteps) sequence.steps.resize(kMaxSteps);
  for (base::SkillSequenceStep& step : sequence.steps)
    step.delayMs = std::clamp(step.delayMs, std::uint32_t{1}, kMaxDelayMs);
  sequence.loopCount = clamped_loop_count(sequence);
  return sequence;
}

Status set_skill_sequence(base::SkillSequenceConfig sequence,
                          const std::optional<std::string>& old_name) {
  EngineContext context = engine_context();
  auto fresh = stored_sequence(std::move(sequence), context);
  auto saved = context.change_and_save_checked(
      [&](base::AppConfig& config) -> std::expected<bool, std::string> {
        if (!fresh) return std::unexpected(fresh.error());
        std::vector<base::SkillSequenceConfig>& sequences = base::active_profile(config).sequences;
        const std::size_t self = self_entry(sequences, *fresh, old_name);
        if (auto refused = refusal(config, *fresh, self, context)) return std::unexpected(*refused);
        const bool has_self = self < sequences.size();
        // A sequence playing on the old trigger stops.
        if (!has_self || sequences[self].triggerKey != fresh->triggerKey)
          context.engine.seq_holding = false;
        if (has_self)
          sequences[self] = *fresh;
        else
          sequences.push_back(*fresh);
        return true;
      });
  if (!saved) return std::unexpected(saved.error());
  ++context.engine.seq_gen;
  return {};
}

Status delete_skill_sequence(std::string_view trigger_key, const std::optional<std::string>& name) {
  EngineContext context = engine_context();
  const std::string_view trimmed = name ? capture::trim_white_space(*name) : std::string_view();
  auto saved = context.change_and_save_checked([&](base::AppConfig& config) {
    std::vector<base::SkillSequenceConfig>& sequences = base::active_profile(config).sequences;
    const auto removed = std::erase_if(sequences, [&](const base::SkillSequenceConfig& s) {
      // A named sequence is never deleted by its trigger.
      return trimmed.empty() ? s.name.empty() && s.triggerKey == trigger_key : s.name == trimmed;
    });
    if (removed == 0) return std::expected<bool, std::string>(false);
    ++context.engine.seq_gen;
    context.engine.seq_holding = false;
    return std::expected<bool, std::string>(true);
  });
  if (!saved) return std::unexpected(saved.error());
  return {};
}

std::optional<base::SkillSequenceConfig> get_skill_sequence() {
  const EngineContext context = engine_context();
  std::shared_lock lock(context.config_mutex);
  const base::SkillSequenceConfig* lead = lead_sequence(base::active_profile(context.config));
  if (!lead) return std::nullopt;
  return *lead;
}

} // namespace qnvx::input
