// hotkey_commands.h - the global hotkeys' binding texts as the settings panel sets them and
// puts them back to their defaults (hotkeys.h reads them).
//
// set_hotkey refuses a binding that could never work, with the first of these in order: the
// slot is no slot (before the lock is taken); the left button; a text that reads as no hotkey
// (modifiers alone, a mouse button with modifiers, a part before the key that is no modifier,
// a key without a virtual-key code, the emergency stop's Ctrl+Alt+F12 with or without Shift);
// another slot's binding, the chat hotkey's while the chat bar is on; a whitelisted key or an
// enabled sequence's trigger, when no modifier is given; Enter; the emergency stop's slot.
// A refusal changes nothing; a stored binding is live at once. Both changes announce
// "config-changed"; a failed save is the reply, and the table is not applied again then.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/app_shell.h"

namespace qnvx::input {

// Stores the binding trimmed of white space, otherwise as written; slot 6 is the chat hotkey.
Status set_hotkey(platform::AppShell& shell, std::uint64_t slot, std::string_view key);
// The six bindings' defaults and "Alt+S" for the chat hotkey.
Status reset_hotkeys(platform::AppShell& shell);

} // namespace qnvx::input
