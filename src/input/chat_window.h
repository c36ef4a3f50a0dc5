// chat_window.h - the quick-chat window: shown, hidden, toggled by the chat hotkey, and the
// game window the hotkey remembers.
//
// The window "chat" is made hidden at start by the window catalogue; this only places, shows,
// focuses and hides it. CHAT_WINDOW_OPEN is set while it is open, and key repeating pauses.
// The chat hotkey remembers the window that has the keyboard when it is pressed, unless that
// is one of the program's own windows, as the game's window of the sends that follow. Window
// operations that fail change nothing and are not reported; the debug lines ("[CHAT]") are
// written in debug mode only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "input/engine_state.h"
#include "platform/app_shell.h"
#include "platform/foreground_windows.h"
#include "platform/screens.h"

namespace qnvx::input {

inline constexpr std::string_view kChatWindowLabel = "chat";

// The game window as the chat hotkey saw it: its handle (0: none yet) and the process that
// owned it then (none when the system did not say), so that another process's window that
// later comes to bear the handle is not taken for the game's.
struct GameWindow {
  platform::NativeWindow handle = 0;
  std::optional<std::uint32_t> process;
  bool operator==(const GameWindow&) const = default;
};
inline Guarded<GameWindow> GAME_WINDOW;

// Where the window goes on `monitor` (physical pixels): centred across, its middle at 56 % of
// the monitor's height, at the monitor's scale.
platform::Point chat_window_position(const platform::Monitor& monitor);

// Places the window on the primary monitor (where there is one), shows and focuses it, sets
// CHAT_WINDOW_OPEN and, when `announce` is set, sends "chat-shown" to every page.
void show_chat_window(platform::AppShell& shell, bool announce);
// Hides the window; the flags stay as they are.
void hide_chat_window(platform::AppShell& shell);
// Clears CHAT_WINDOW_OPEN; when it was set, the debug line that repeating resumes, `because`.
void end_chat_window_hold(std::string_view because);

// The chat hotkey: nothing while a line is being sent; hides an open window and gives the
// game window the keyboard back; otherwise remembers the game window and shows the window
// with "chat-shown".
void toggle_chat_window(platform::AppShell& shell);

} // namespace qnvx::input
