#include "input/chat_commands.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/utf8.h"
#include "capture/character_names.h"
#include "input/chat_sender.h"
#include "input/chat_window.h"
#include "input/engine_context.h"
#include "input/engine_snapshot.h"
#include "input/hotkeys.h"

namespace qnvx::input {
namespace {

using web_host::CommandArgs;
using web_host::Json;
using web_host::Reply;

constexpr std::size_t kMaxPresets = 16;
constexpr std::uint64_t kMaxPresetLength = 200;

// Trimmed, the empty ones left out, each cut to min(the length limit, 200) characters, each
// text once, at most 16, in the order given.
std::vector<std::string> stored_presets(const std::vector<std::string>& given,
                                        std::uint64_t chat_max_len) {
  const std::uint64_t limit = std::min(chat_length_limit(chat_max_len), kMaxPresetLength);
  std::vector<std::string> kept;
  for (const std::string& text : given) {
    if (kept.size() == kMaxPresets) break;
    const std::string_view trimmed = capture::trim_white_space(text);
    if (trimmed.empty()) continue;
    std::string preset = base::first_code_points(trimmed, limit);
    if (std::ranges::find(kept, preset) == kept.end()) kept.push_back(std::move(preset));
  }
  return kept;
}

Reply chat_show_command(const CommandArgs&, platform::AppShell& shell) {
  show_chat_window(shell, true);
  return Json();
}

Reply chat_hide_command(const CommandArgs&, platform::AppShell& shell) {
  hide_chat_window(shell);
  end_chat_window_hold("喊话窗已关闭");
  return Json();
}

Reply chat_debug_command(const CommandArgs& args, platform::AppShell&) {
  if (base::DEBUG_MODE)
    base::debug_log("[CHAT-UI] {}", base::page_text_for_log(args.get<std::string>(0)));
  return Json();
}

Reply chat_config_command(const CommandArgs&, platform::AppShell&) {
  ChatSettings settings = chat_settings();
  return Json{{"enabled", settings.enabled},
              {"presets", std::move(settings.presets)},
              {"maxLen", settings.max_len},
              {"sendMode", std::move(settings.send_mode)}};
}

Reply chat_set_enabled_command(const CommandArgs& args, platform::AppShell& shell) {
  const bool enabled = args.get<bool>(0);
  auto saved =
      engine_context().change_and_save_checked([enabled](base::AppConfig& config) -> CheckedSave {
        config.chat_bar_enabled = enabled;
        return true;
      });
  if (!saved) return std::unexpected(saved.error());
  // Armed or disarmed before the snapshot is taken, which shows the chat bar's switch.
  reapply_hotkeys();
  announce_config_changed(shell);
  return Json();
}

Reply chat_set_send_mode_command(const CommandArgs& args, platform::AppShell& shell) {
  const std::string mode = args.get<std::string>(0) == "char" ? "char" : "paste";
  return web_host::null_or_error(engine_context().change_and_save_settings(
      shell, [&mode](base::AppConfig& config) { config.chat_send_mode = mode; }));
}

Reply chat_set_presets_command(const CommandArgs& args, platform::AppShell& shell) {
  std::size_t count = 0;
  auto saved = engine_context().change_and_save_settings(shell, [&](base::AppConfig& config) {
    config.chat_presets =
        stored_presets(args.get<std::vector<std::string>>(0), config.chat_max_len);
    count = config.chat_presets.size();
  });
  if (saved && base::DEBUG_MODE) base::debug_log("[CHAT] presets saved: {} 条", count);
  return web_host::null_or_error(saved);
}

Reply chat_set_timing_command(const CommandArgs& args, platform::AppShell& shell) {
  return web_host::null_or_error(
      store_chat_timing(shell, {args.get<std::uint64_t>(0), args.get<std::uint64_t>(1),
                                args.get<std::uint64_t>(2), args.get<std::uint64_t>(3)}));
}

// On the blocking pool. A failure other than "busy" shows the window again, without
// "chat-shown", and goes to every page as "chat-error"; "busy" leaves alone the send under
// way, whose window is hidden while it types. An exception out of the sender is the task's
// failure.
Reply chat_send_command(const CommandArgs& args, platform::AppShell& shell) {
  Status sent;
  try {
    sent = send_chat_text(shell, args.get<std::string>(0));
  } catch (const std::exception& e) {
    return std::unexpected("join: " + std::string(e.what()));
  }
  if (sent) return Json();
  if (sent.error() != "busy") {
    show_chat_window(shell, false);
    (void)shell.emit("chat-error", Json(sent.error()).dump());
  }
  return std::unexpected(sent.error());
}

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec chat_send_args[] = {{"text", K::text}};
constexpr web_host::ArgSpec chat_debug_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec chat_set_timing_args[] = {
    {"activateMs", K::u64}, {"imeWaitMs", K::u64}, {"stepMs", K::u64}, {"enterHoldMs", K::u64}};
constexpr web_host::ArgSpec chat_set_enabled_args[] = {{"enabled", K::flag}};
constexpr web_host::ArgSpec chat_set_presets_args[] = {{"presets", K::texts}};
constexpr web_host::ArgSpec chat_set_send_mode_args[] = {{"mode", K::text}};

constexpr web_host::CommandSpec kChatCommands[] = {
    {"chat_hide", Runs::sync, false, {}, chat_hide_command},
    {"chat_send", Runs::async, false, chat_send_args, chat_send_command},
    {"chat_show", Runs::sync, false, {}, chat_show_command},
    {"chat_debug", Runs::sync, false, chat_debug_args, chat_debug_command},
    {"chat_config", Runs::sync, false, {}, chat_config_command},
    {"chat_set_timing", Runs::sync, false, chat_set_timing_args, chat_set_timing_command},
    {"chat_set_enabled", Runs::sync, false, chat_set_enabled_args, chat_set_enabled_command},
    {"chat_set_presets", Runs::sync, false, chat_set_presets_args, chat_set_presets_command},
    {"chat_set_send_mode", Runs::sync, false, chat_set_send_mode_args, chat_set_send_mode_command},
};

} // namespace

Status store_chat_timing(platform::AppShell& shell, const ChatTiming& timing) {
  ChatTiming stored;
  auto saved = engine_context().change_and_save_settings(shell, [&](base::AppConfig& config) {
    config.chat_activate_ms = stored.activate_ms = kActivateRange.clamp(timing.activate_ms);
    config.chat_ime_wait_ms = stored.ime_wait_ms = kImeWaitRange.clamp(timing.ime_wait_ms);
    config.chat_step_ms = stored.step_ms = kStepRange.clamp(timing.step_ms);
    config.chat_enter_hold_ms = stored.enter_hold_ms = kEnterHoldRange.clamp(timing.enter_hold_ms);
  });
  if (saved && base::DEBUG_MODE)
    base::debug_log("[CHAT] timing saved act={} ime={} step={} hold={}", stored.activate_ms,
                    stored.ime_wait_ms, stored.step_ms, stored.enter_hold_ms);
  return saved;
}

std::span<const web_host::CommandSpec> chat_commands() {
  return kChatCommands;
}

} // namespace qnvx::input
