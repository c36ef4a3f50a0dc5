// chat_flags.h - quick chat's hold on the keyboard, which the key engine gives way to.
//
// While either flag is set no key-down starts a repeat or a sequence, and running repeats
// send nothing between their presses. Quick chat sets and clears them; any thread reads them.
#pragma once

#include <atomic>

namespace qnvx::input {

// CHAT_WINDOW_OPEN: the quick-chat window is open.
inline std::atomic<bool> CHAT_WINDOW_OPEN{false};
// CHAT_SENDING: a chat text is being typed into the game.
inline std::atomic<bool> CHAT_SENDING{false};

inline bool chat_holds_keyboard() {
  return CHAT_WINDOW_OPEN || CHAT_SENDING;
}

} // namespace qnvx::input
