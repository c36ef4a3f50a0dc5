#include "input/chat_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/debug_log.h"
#include "input/chat_flags.h"
#include "platform/services.h"

namespace qnvx::input {
namespace {

// The window's logical size, as the window catalogue makes it.
constexpr double kChatWidth = 640;
constexpr double kChatHeight = 150;

// Rounded half away from zero, within the 32-bit range of window positions.
double whole_pixels(double value) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  return std::clamp(std::round(value), kLow, kHigh);
}

} // namespace

platform::Point chat_window_position(const platform::Monitor& monitor) {
  const platform::Rect& area = monitor.area;
  const double x = area.x + (area.width - kChatWidth * monitor.scale) * 0.5;
  const double y = area.y + area.height * 0.56 - kChatHeight * monitor.scale * 0.5;
  return {whole_pixels(x), whole_pixels(y), platform::Unit::physical};
}

void show_chat_window(platform::AppShell& shell, bool announce) {
  if (!shell.window_exists(kChatWindowLabel)) {
    if (base::DEBUG_MODE) base::debug_log_str("[CHAT] 没有 chat 窗口，无法显示");
    return;
  }
  if (const auto monitor = platform::screens().primary())
    (void)shell.move(kChatWindowLabel, chat_window_position(*monitor));
  (void)shell.show(kChatWindowLabel);
  (void)shell.focus(kChatWindowLabel);
  CHAT_WINDOW_OPEN = true;
  if (base::DEBUG_MODE) base::debug_log_str("[CHAT] 连发暂停（喊话窗已打开）");
  if (announce) (void)shell.emit("chat-shown", "null");
  if (base::DEBUG_MODE)
    base::debug_log("[CHAT] show (game_hwnd={:#x}, announce={})", GAME_WINDOW.get().handle,
                    announce);
}

void hide_chat_window(platform::AppShell& shell) {
  if (shell.window_exists(kChatWindowLabel)) (void)shell.hide(kChatWindowLabel);
}

void end_chat_window_hold(std::string_view because) {
  if (CHAT_WINDOW_OPEN.exchange(false) && base::DEBUG_MODE)
    base::debug_log("[CHAT] 连发恢复（{}）", because);
}

void toggle_chat_window(platform::AppShell& shell) {
  if (CHAT_SENDING) {
    if (base::DEBUG_MODE) base::debug_log_str("[CHAT] 发送中，忽略热键（避免打断注入）");
    return;
  }
  platform::ForegroundWindows& windows = platform::foreground_windows();
  if (shell.window_exists(kChatWindowLabel) && shell.is_visible(kChatWindowLabel).value_or(false)) {
    if (base::DEBUG_MODE) base::debug_log_str("[CHAT] 热键再按 → 关闭窗口");
    hide_chat_window(shell);
    end_chat_window_hold("喊话窗已关闭");
    if (const platform::NativeWindow game = GAME_WINDOW.get().handle; game != 0)
      windows.activate(game);
    return;
  }
  const platform::NativeWindow foreground = windows.foreground();
  const auto owner = foreground != 0 ? windows.process_id(foreground) : std::nullopt;
  if (foreground != 0 && owner != windows.own_process_id()) {
    GAME_WINDOW.set({foreground, owner});
    if (base::DEBUG_MODE) base::debug_log("[CHAT] 记录游戏窗口 hwnd={:#x}", foreground);
  } else if (base::DEBUG_MODE) {
    base::debug_log("[CHAT] 前台是本进程窗口({:#x})，沿用上次的游戏窗口 {:#x}", foreground,
                    GAME_WINDOW.get().handle);
  }
  show_chat_window(shell, true);
}

} // namespace qnvx::input
