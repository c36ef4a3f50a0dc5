// chat_window.h - the quick-chat window as the chat hotkey reaches it.
#pragma once

#include "platform/app_shell.h"

namespace qnvx::input {

// Shows the quick-chat window, or hides it when it is open. Until quick chat is built, nothing.
void toggle_chat_window(platform::AppShell& shell);

} // namespace qnvx::input
