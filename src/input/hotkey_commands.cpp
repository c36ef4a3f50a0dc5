#include "input/hotkey_commands.h"

#include <algorithm>
#include <expected>
#include <optional>
#include <string>

#include "base/debug_log.h"
#include "capture/character_names.h"
#include "input/engine_context.h"
#include "input/engine_snapshot.h"
#include "input/hotkeys.h"
#include "input/key_names.h"

namespace qnvx::input {
namespace {

// The hotkey a text reads as, when the hotkey table can hold it and it is not the emergency
// stop's; none otherwise.
std::optional<HotkeyCheck> bindable(std::string_view text) {
  auto hotkey = check_hotkey_text(text);
  if (!hotkey || !names_modifiers_before_its_key(text) || pack_hotkey_text(text) == 0)
    return std::nullopt;
  if (hotkey->ctrl && hotkey->alt && hotkey->name == "F12") return std::nullopt;
  return hotkey;
}

bool reads_as(std::string_view stored, const HotkeyCheck& hotkey) {
  const auto read = check_hotkey_text(stored);
  return read && *read == hotkey;
}

// Why `text` may not be bound to `slot`; none when it may.
std::optional<std::string> binding_refusal(const base::AppConfig& config, std::size_t slot,
                                           const std::string& text, const EngineContext& context) {
  const std::string_view last_part = std::string_view(text).substr(text.rfind('+') + 1);
  if (is_left_button_name(last_part)) return context.message_text("err.hk_left_btn");
  const auto hotkey = bindable(text);
  if (!hotkey) return context.message_text("err.hk_bad");
  const auto taken_by = [&](std::string_view label) {
    return context.message_format("err.hk_dup_slot", {{"k", text}, {"name", label}});
  };
  for (const BindingSlot& binding : kBindingSlots)
    if (binding.slot != slot && reads_as(config.hotkey_bindings.*binding.text, *hotkey))
      return taken_by(binding.label);
  if (slot != kChatSlot && config.chat_bar_enabled && reads_as(config.chat_hotkey, *hotkey))
    return taken_by(kChatHotkeyLabel);
  if (!hotkey->alt && !hotkey->ctrl && !hotkey->shift) {
    const base::Profile& profile = base::active_profile(config);
    const auto key = std::ranges::find(profile.keys, hotkey->name, &base::KeyConfig::key);
    if (key != profile.keys.end())
      return context.message_format("err.hk_vs_key", {{"k", text}, {"key", key->key}});
    for (const base::SkillSequenceConfig& sequence : profile.sequences)
      if (sequence.enabled && sequence.triggerKey == hotkey->name)
        return context.message_format("err.hk_vs_seq", {{"k", text}, {"key", sequence.triggerKey}});
  }
  if (hotkey->name == "Enter") return context.message_text("err.hk_enter");
  if (slot == kEmergencySlot) return context.message_text("err.hk_bad");
  return std::nullopt;
}

std::string& binding_text(base::AppConfig& config, std::size_t slot) {
  if (slot == kChatSlot) return config.chat_hotkey;
  const auto binding = std::ranges::find(kBindingSlots, slot, &BindingSlot::slot);
  return config.hotkey_bindings.*binding->text;
}

} // namespace

Status set_hotkey(platform::AppShell& shell, std::uint64_t slot, std::string_view key) {
  const EngineContext context = engine_context();
  if (slot >= kHotkeySlotCount) return fail(context.message_text("err.hk_bad"));
  const std::string text(capture::trim_white_space(key));
  auto saved = context.change_and_save_checked(
      [&](base::AppConfig& config) -> std::expected<bool, std::string> {
        if (auto refused = binding_refusal(config, slot, text, context))
          return std::unexpected(*refused);
        binding_text(config, slot) = text;
        return true;
      });
  if (!saved) return std::unexpected(saved.error());
  reapply_hotkeys();
  if (base::DEBUG_MODE) base::debug_log("[HOTKEY] user set slot={} key={}", slot, text);
  announce_config_changed(shell);
  return {};
}

Status reset_hotkeys(platform::AppShell& shell) {
  auto saved = engine_context().change_and_save_checked([](base::AppConfig& config) {
    config.hotkey_bindings = base::default_hotkey_bindings();
    config.chat_hotkey = base::default_chat_hotkey();
    return std::expected<bool, std::string>(true);
  });
  if (!saved) return std::unexpected(saved.error());
  reapply_hotkeys();
  if (base::DEBUG_MODE) base::debug_log_str("[HOTKEY] user reset all to defaults");
  announce_config_changed(shell);
  return {};
}

} // namespace qnvx::input
