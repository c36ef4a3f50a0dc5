// chat_sender.h - typing a quick-chat line into the game's own chat box.
//
// A send, on the thread that calls it:
//   1. reads the quick-chat settings once (timings clamped, a length limit of 0 read as 100),
//      cuts the text to the limit in characters and trims it;
//   2. takes CHAT_SENDING (a send that finds it taken fails with "busy" at once) and checks
//      the game window remembered by the chat hotkey: still there, still of its process;
//   3. in paste mode reads every format the clipboard holds, to put back at the end;
//   4. asks for the game window to get the keyboard, hides the chat window and waits up to
//      800 ms for the keyboard to arrive there;
//   5. after the activation time, probes the G HUB virtual keyboard: its channel "lghub" when
//      a device answers, else "sendinput";
//   6. optionally clears the game's input state with Escape, then opens the chat box with
//      Enter unless the window's input method is open already, and waits for the box (a
//      caret or an open input method) within the wait budget: the input-method wait, or at
//      most 300 ms after a wait that saw neither (CHAT_WAIT_MISSED);
//   7. puts the text in, by Ctrl+V from the clipboard or typed as Unicode key events through
//      the key output, sends it with Enter, and puts the clipboard's content back.
// A key goes through the G HUB device on its channel and falls back to press_key when the
// device refuses it; the opening Enter alone must go through the device in both its press
// and its release ("inject_failed" otherwise). Nothing fails after the paste. The sender
// sleeps on the platform clock (about 0.9 s with the default timings) and holds no lock
// meanwhile; its debug lines ("[CHAT]") are written in debug mode only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_shell.h"
#include "platform/status.h"

namespace qnvx::input {

// The last wait for the chat box saw neither a caret nor an open input method.
inline std::atomic<bool> CHAT_WAIT_MISSED{false};

// The quick-chat settings as one send uses them.
struct ChatSettings {
  bool enabled = true;
  std::vector<std::string> presets;
  std::uint64_t max_len = 100; // characters; never 0
  std::string send_mode;       // "char" types, anything else pastes
  std::uint64_t activate_ms = 200;
  std::uint64_t step_ms = 200;
  std::uint64_t ime_wait_ms = 200;
  std::uint64_t enter_hold_ms = 100;
  bool esc_first = false;
};

// The range each send timing is held within (ms); the stored value is never changed by it.
struct TimingRange {
  std::uint64_t low;
  std::uint64_t high;
  std::uint64_t clamp(std::uint64_t ms) const { return ms < low ? low : ms > high ? high : ms; }
};
inline constexpr TimingRange kActivateRange{40, 3000};
inline constexpr TimingRange kImeWaitRange{150, 8000};
inline constexpr TimingRange kStepRange{120, 5000};
inline constexpr TimingRange kEnterHoldRange{10, 500};

// The limit of a chat line in characters, from the stored chat_max_len: 0 stands for 100.
std::uint64_t chat_length_limit(std::uint64_t stored);

// The settings now, read under the settings' read lock.
ChatSettings chat_settings();

// The line the chat self-test sends.
inline constexpr std::string_view kChatSelftestText = "TQ-CHAT-SELFTEST";

// Sends one chat line; fails with "disabled", "empty", "busy", "no_target", "target_gone",
// "focus_failed", "inject_failed" or "clipboard: " and the clipboard's reason. Blocks for the
// whole send; never on the main thread, whose event loop hides the chat window meanwhile.
Status send_chat_text(platform::AppShell& shell, std::string_view text);

// The chat self-test of the hotkey simulator: sends kChatSelftestText as the chat window
// would, neither showing the window nor emitting an event, and in debug mode writes the result
// ("[CHAT] sim send result=Ok(())", or Err with the quoted error).
void chat_selftest(platform::AppShell& shell);

} // namespace qnvx::input
