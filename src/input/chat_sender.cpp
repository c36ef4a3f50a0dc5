#include "input/chat_sender.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <shared_mutex>
#include <span>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/utf8.h"
#include "capture/character_names.h"
#include "input/chat_flags.h"
#include "input/chat_window.h"
#include "input/engine_context.h"
#include "input/lghub_output.h"
#include "input/sequence_player.h"
#include "platform/services.h"

namespace qnvx::input {
namespace {

constexpr std::uint64_t kDefaultLengthLimit = 100;
constexpr auto kFocusWait = std::chrono::milliseconds(800);
constexpr std::uint64_t kPollMs = 20;
constexpr std::uint64_t kKeyGapMs = 40;
constexpr std::uint64_t kMissedBoxWaitMs = 300;
constexpr std::uint64_t kCharacterPauseMs = 12;
constexpr std::uint64_t kRestoreAfterMs = 180;
// Ctrl+V: Ctrl down before V, V held, Ctrl held after V's release.
constexpr std::uint64_t kCtrlLeadMs = 16;
constexpr std::uint64_t kVHoldMs = 24;
constexpr std::uint64_t kCtrlTrailMs = 16;

// HID keyboard usages and the left Ctrl modifier bit.
constexpr std::uint8_t kUsageEnter = 0x28;
constexpr std::uint8_t kUsageEscape = 0x29;
constexpr std::uint8_t kUsageV = 0x19;
constexpr std::uint8_t kLeftCtrl = 0x01;

enum class Channel { lghub, sendinput };

std::string_view channel_name(Channel channel) {
  return channel == Channel::lghub ? "lghub" : "sendinput";
}

// What one send works with.
struct Send {
  const ChatSettings& settings;
  const platform::Clock& clock;
  platform::ForegroundWindows& windows;
  platform::NativeWindow game;
  Channel channel = Channel::sendinput;

  void sleep(std::uint64_t ms) const { clock.sleep_for(std::chrono::milliseconds(ms)); }
  std::uint64_t ms_since(std::chrono::nanoseconds start) const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start).count());
  }
};

// One press or release on the send's channel: through the G HUB device on "lghub", through
// press_key when the device refuses it and on "sendinput". True when the device took it.
bool channel_key(const Send& send, std::uint8_t usage, std::string_view name, bool down) {
  if (send.channel == Channel::lghub && lghub_key(usage, down)) return true;
  press_key(name, down);
  return false;
}

// A press held for `hold_ms`, then its release; true when the device took both.
bool tap(const Send& send, std::uint8_t usage, std::string_view name, std::uint64_t hold_ms) {
  const bool pressed = channel_key(send, usage, name, true);
  send.sleep(hold_ms);
  const bool released = channel_key(send, usage, name, false);
  return pressed && released;
}

Status wait_for_focus(const Send& send) {
  const auto deadline = send.clock.monotonic() + kFocusWait;
  while (send.windows.foreground() != send.game) {
    if (send.clock.monotonic() >= deadline) {
      if (base::DEBUG_MODE)
        base::debug_log("[CHAT] 抢焦点失败 target={:#x} now={:#x}", send.game,
                        send.windows.foreground());
      return fail("focus_failed");
    }
    send.sleep(kPollMs);
  }
  return {};
}

// What showed that the game's chat box is open.
struct ChatBox {
  bool caret = false;
  bool input_method = false;
  bool seen() const { return caret || input_method; }
};

// Opens the chat box with Enter, unless the window's input method is open already, and
// waits for it within the budget.
std::expected<ChatBox, std::string> open_chat_box(const Send& send) {
  const std::optional<bool> input_method = send.windows.input_method_open(send.game);
  const bool open = input_method.value_or(false);
  if (base::DEBUG_MODE)
    base::debug_log("[CHAT] Enter前 IME={} 判定={}", base::debug_form(input_method),
                    open ? "聊天框已开→跳过开框回车" : "按回车开框");
  if (open) {
    send.sleep(kKeyGapMs);
    return ChatBox{false, true};
  }
  if (!tap(send, kUsageEnter, "Enter", send.settings.enter_hold_ms)) {
    if (base::DEBUG_MODE)
      base::debug_log("[CHAT] 开框回车注入失败 通道={}", channel_name(send.channel));
    return std::unexpected("inject_failed");
  }
  const std::uint64_t budget = CHAT_WAIT_MISSED ? std::min(send.settings.step_ms, kMissedBoxWaitMs)
                                                : send.settings.ime_wait_ms;
  const auto start = send.clock.monotonic();
  ChatBox box;
  std::uint64_t waited = 0;
  for (;;) {
    box = {send.windows.shows_caret(send.game),
           send.windows.input_method_open(send.game).value_or(false)};
    waited = send.ms_since(start);
    if (box.seen() || waited >= budget) break;
    send.sleep(kPollMs);
  }
  CHAT_WAIT_MISSED = !box.seen();
  if (base::DEBUG_MODE)
    base::debug_log("[CHAT] 开框Enter完成 通道={} 等待={}ms budget={} caret={} ime={}",
                    channel_name(send.channel), waited, budget, box.caret, box.input_method);
  return box;
}

// The UTF-16 units of one code point, the high surrogate first.
std::vector<std::uint16_t> utf16_units(char32_t c) {
  if (c <= 0xFFFF) return {static_cast<std::uint16_t>(c)};
  const char32_t offset = c - 0x10000;
  return {static_cast<std::uint16_t>(0xD800 + (offset >> 10)),
          static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF))};
}

// Each character as Unicode key events, always through the key output (the device has no
// usages for them); the output's answers change nothing.
void type_text(const Send& send, std::string_view text) {
  const std::vector<char32_t> characters = base::utf8_code_points(text);
  platform::KeyOutput& output = platform::key_output();
  for (const char32_t c : characters) {
    for (const std::uint16_t unit : utf16_units(c)) {
      (void)output.send(platform::KeyboardInput{.scan_code = unit, .flags = platform::kKeyUnicode});
      (void)output.send(platform::KeyboardInput{.scan_code = unit,
                                                .flags = platform::kKeyUnicode | platform::kKeyUp});
    }
    send.sleep(kCharacterPauseMs);
  }
  if (base::DEBUG_MODE) base::debug_log("[CHAT] 逐字注入 {} 字完成", characters.size());
}

// The text onto the clipboard, then Ctrl+V: four reports through the device, or, when any of
// them failed (or on "sendinput"), the keys through press_key.
Status paste_text(const Send& send, std::string_view text) {
  if (auto put = platform::clipboard().set_text(text); !put)
    return fail("clipboard: " + put.error());
  send.sleep(kKeyGapMs);
  bool ok = false;
  if (send.channel == Channel::lghub) {
    struct Report {
      std::uint8_t modifiers;
      bool with_v;
      std::uint64_t pause_ms;
    };
    constexpr Report kReports[] = {{kLeftCtrl, false, kCtrlLeadMs},
                                   {kLeftCtrl, true, kVHoldMs},
                                   {kLeftCtrl, false, kCtrlTrailMs},
                                   {0, false, 0}};
    constexpr std::uint8_t kV[] = {kUsageV};
    ok = true;
    for (const Report& report : kReports) {
      const auto usages =
          report.with_v ? std::span<const std::uint8_t>(kV) : std::span<const std::uint8_t>();
      ok = lghub_report_raw(report.modifiers, usages) && ok;
      if (report.pause_ms != 0) send.sleep(report.pause_ms);
    }
    if (!ok && base::DEBUG_MODE) base::debug_log_str("[CHAT] 罗技组合键发送失败，回退 SendInput");
  }
  if (!ok) {
    press_key("Control", true);
    send.sleep(kCtrlLeadMs);
    press_key("V", true);
    send.sleep(kVHoldMs);
    press_key("V", false);
    send.sleep(kCtrlTrailMs);
    press_key("Control", false);
  }
  if (base::DEBUG_MODE)
    base::debug_log("[CHAT] Ctrl+V 已发 通道={} ok={}", channel_name(send.channel), ok);
  return {};
}

// What the clipboard holds, to put back after a paste; none when there is nothing to put back.
std::optional<std::vector<platform::ClipboardFormat>> clipboard_to_restore() {
  auto held = platform::clipboard().content();
  if (!held) {
    if (base::DEBUG_MODE) base::debug_log("[CHAT] 剪贴板读取失败，发送后不还原: {}", held.error());
    return std::nullopt;
  }
  if (base::DEBUG_MODE)
    for (const std::string& lost : held->unreadable)
      base::debug_log("[CHAT] 剪贴板格式无法保存，发送后缺失: {}", lost);
  if (held->formats.empty()) return std::nullopt;
  return std::move(held->formats);
}

// A send once CHAT_SENDING is taken: from the game window's check to the clipboard put back.
Status run_send(platform::AppShell& shell, const ChatSettings& settings, std::string_view line) {
  const GameWindow game = GAME_WINDOW.get();
  platform::ForegroundWindows& windows = platform::foreground_windows();
  if (game.handle == 0) return fail("no_target");
  if (!windows.exists(game.handle) || windows.process_id(game.handle) != game.process)
    return fail("target_gone");
  const bool typing = settings.send_mode == "char";
  const auto saved = typing ? std::nullopt : clipboard_to_restore();

  windows.activate(game.handle);
  hide_chat_window(shell);
  if (base::DEBUG_MODE) base::debug_log_str("[CHAT] 已隐藏自己，等焦点回游戏");
  Send send{settings, platform::clock(), windows, game.handle};
  if (auto focused = wait_for_focus(send); !focused) return focused;

  send.sleep(settings.activate_ms);
  send.channel = probe_lghub(false) ? Channel::lghub : Channel::sendinput;
  if (settings.esc_first) {
    (void)tap(send, kUsageEscape, "Escape", kKeyGapMs);
    send.sleep(settings.step_ms);
    if (base::DEBUG_MODE) base::debug_log("[CHAT] 已 Esc 清场 通道={}", channel_name(send.channel));
  }
  const auto box = open_chat_box(send);
  if (!box) return fail(box.error());
  send.sleep(box->seen() ? kKeyGapMs : settings.step_ms);

  if (typing)
    type_text(send, line);
  else if (auto pasted = paste_text(send, line); !pasted)
    return pasted;
  send.sleep(settings.step_ms);
  const bool entered = tap(send, kUsageEnter, "Enter", settings.enter_hold_ms);
  if (base::DEBUG_MODE)
    base::debug_log("[CHAT] 发送Enter已发 通道={} ok={}", channel_name(send.channel), entered);

  send.sleep(kRestoreAfterMs);
  if (saved)
    if (auto restored = platform::clipboard().restore(*saved); !restored && base::DEBUG_MODE)
      base::debug_log("[CHAT] 剪贴板还原失败(忽略): {}", restored.error());
  return {};
}

// CHAT_SENDING let go of at the end of a send, however it ends.
struct SendingClaim {
  SendingClaim() = default;
  SendingClaim(const SendingClaim&) = delete;
  SendingClaim& operator=(const SendingClaim&) = delete;
  ~SendingClaim() { CHAT_SENDING = false; }
};

} // namespace

std::uint64_t chat_length_limit(std::uint64_t stored) {
  return stored == 0 ? kDefaultLengthLimit : stored;
}

ChatSettings chat_settings() {
  const EngineContext context = engine_context();
  std::shared_lock lock(context.config_mutex);
  const base::AppConfig& c = context.config;
  return {.enabled = c.chat_bar_enabled,
          .presets = c.chat_presets,
          .max_len = chat_length_limit(c.chat_max_len),
          .send_mode = c.chat_send_mode,
          .activate_ms = kActivateRange.clamp(c.chat_activate_ms),
          .step_ms = kStepRange.clamp(c.chat_step_ms),
          .ime_wait_ms = kImeWaitRange.clamp(c.chat_ime_wait_ms),
          .enter_hold_ms = kEnterHoldRange.clamp(c.chat_enter_hold_ms),
          .esc_first = c.chat_esc_first};
}

Status send_chat_text(platform::AppShell& shell, std::string_view text) {
  const ChatSettings settings = chat_settings();
  if (!settings.enabled) return fail("disabled");
  // Cut first, then trimmed: white space at the front counts toward the limit.
  const std::string cut = base::first_code_points(text, settings.max_len);
  const std::string line(capture::trim_white_space(cut));
  if (line.empty()) return fail("empty");
  bool idle = false;
  if (!CHAT_SENDING.compare_exchange_strong(idle, true)) return fail("busy");

  const platform::Clock& clock = platform::clock();
  const auto start = clock.monotonic();
  const auto elapsed_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start).count();
  };
  Status sent;
  {
    const SendingClaim claim;
    if (base::DEBUG_MODE)
      base::debug_log("[CHAT] 开始发送 len={} mode={} target={:#x}",
                      base::utf8_code_points(line).size(), settings.send_mode,
                      GAME_WINDOW.get().handle);
    sent = run_send(shell, settings, line);
  }
  if (!sent) {
    if (base::DEBUG_MODE)
      base::debug_log("[CHAT] 发送失败 err={} 用时 {}ms", sent.error(), elapsed_ms());
    return sent;
  }
  end_chat_window_hold("喊话已发出");
  if (base::DEBUG_MODE) base::debug_log("[CHAT] 发送完成 用时 {}ms", elapsed_ms());
  return {};
}

void chat_selftest(platform::AppShell& shell) {
  const Status sent = send_chat_text(shell, kChatSelftestText);
  if (!base::DEBUG_MODE) return;
  if (sent)
    base::debug_log_str("[CHAT] sim send result=Ok(())");
  else
    base::debug_log("[CHAT] sim send result=Err({:?})", sent.error());
}

} // namespace qnvx::input
