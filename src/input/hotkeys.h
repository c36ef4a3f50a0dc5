// hotkeys.h - the global hotkeys: their table of packed words and the dispatch of every event
// of the hooks.
//
// Each binding text becomes one 64-bit word of HOTKEY_SLOTS, which the hooks and the dispatch
// read without a lock:
//
//   bits 0-31  the key's virtual-key code, or a mouse button's held-key bit number (256-260)
//   bit 32/33/34  Alt / Ctrl / Shift required
//   bit 35     bare: no modifier at all (always so for a mouse button)
//   bit 36     valid; a word of 0 is no hotkey
//
// A key press that matches a slot exactly (the modifiers held physically equal the word's)
// runs the slot's action and goes no further; every other event goes to the key engine's
// on_key_down and on_key_up. A mouse button press matches a bare word of its button. Bare
// hotkey keys and buttons always reach the game.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/profile_records.h"
#include "input/hook_event.h"
#include "platform/app_shell.h"
#include "platform/input_hooks.h"

namespace qnvx::input {

inline constexpr std::uint64_t kHotkeyAlt = std::uint64_t{1} << 32;
inline constexpr std::uint64_t kHotkeyCtrl = std::uint64_t{1} << 33;
inline constexpr std::uint64_t kHotkeyShift = std::uint64_t{1} << 34;
inline constexpr std::uint64_t kHotkeyBare = std::uint64_t{1} << 35;
inline constexpr std::uint64_t kHotkeyValid = std::uint64_t{1} << 36;

// The slots by number, which is also set_hotkey's `slot`.
enum HotkeySlotNumber : std::size_t {
  kToggleSlot,       // "F10": start or stop the key engine
  kSummonSlot,       // "Ctrl+Alt+Z": show or hide the main window
  kMeterOverlaySlot, // "Alt+H": show or hide the meter window
  kMeterResetSlot,   // "Alt+R": reset the meter
  kMeterLockSlot,    // "Alt+L": "meter-hotkey-lock"
  kEmergencySlot,    // "Ctrl+Alt+F12", which the keyboard hook handles itself
  kChatSlot,         // the chat hotkey while the chat bar is enabled: the quick-chat window
  kPvpModeSlot,      // "Ctrl+Alt+P": "meter-pvp-mode"
  kHotkeySlotCount,
};

// The six bindings of HotkeyBindings, in the order toggle, summon, meterOverlay, meterReset,
// meterLock, pvpMode, with their slots and their names in messages.
struct BindingSlot {
  std::string base::HotkeyBindings::*text;
  HotkeySlotNumber slot;
  std::string_view label;
};
inline constexpr BindingSlot kBindingSlots[] = {
    {&base::HotkeyBindings::toggle, kToggleSlot, "启停连按"},
    {&base::HotkeyBindings::summon, kSummonSlot, "呼出面板"},
    {&base::HotkeyBindings::meterOverlay, kMeterOverlaySlot, "水表显隐"},
    {&base::HotkeyBindings::meterReset, kMeterResetSlot, "水表重置"},
    {&base::HotkeyBindings::meterLock, kMeterLockSlot, "水表锁定"},
    {&base::HotkeyBindings::pvpMode, kPvpModeSlot, "PVP 模式切换"},
};
// The chat hotkey's name in messages.
inline constexpr std::string_view kChatHotkeyLabel = "快捷喊话";
// The emergency stop's fixed binding.
inline constexpr std::string_view kEmergencyHotkey = "Ctrl+Alt+F12";

// HOTKEY_SLOTS: all 0 until the first apply.
inline std::array<std::atomic<std::uint64_t>, kHotkeySlotCount> HOTKEY_SLOTS{};

// The word of one binding text; 0 when it names no key with a virtual-key code.
std::uint64_t pack_hotkey_text(std::string_view text);
// Packs the eight texts, then stores the words in slot order (a reader may see old and new
// words mixed while this runs, each whole). The chat word is 0 unless chat is enabled.
void apply_hotkey_table(const base::HotkeyBindings& bindings, const std::string& chat_hotkey,
                        bool chat_enabled);
// apply_hotkey_table with the settings' bindings, chat hotkey and chat bar switch.
void reapply_hotkeys();
// A copy of the settings' bindings, taken under the read lock.
base::HotkeyBindings read_hotkey_bindings();
// The bindings with each of the six texts that is no valid hotkey text, or packs to 0,
// replaced by its default; the chat hotkey is left as it is.
base::HotkeyBindings repair_hotkey_bindings(const base::HotkeyBindings& bindings);

// The hotkey dispatch of one event of the hooks, on the hotkey dispatch thread.
void dispatch_key_hotkeys(const KeyHookEvent& event, platform::AppShell& shell);
void dispatch_mouse_hotkeys(std::string_view button, bool pressed, platform::AppShell& shell);
// The meter's three hotkeys, which the hotkey simulator runs as well: the meter window shown or
// hidden through the event channel, "meter-hotkey-lock" with an empty text, and a reset of the
// meter that announces the empty meter (nothing while there is no meter yet).
void toggle_meter_window_hotkey();
void meter_lock_hotkey();
void reset_meter_hotkey();
// Emits "meter-pvp-mode" "toggle" to every window, at once.
void toggle_pvp_mode_hotkey(platform::AppShell& shell);

// Whether the hooks withhold an event of the named key or button from the game: only while
// the engine runs, for a trigger of an enabled sequence of the active profile that is no bare
// hotkey key. Never waits: false while the settings are being changed.
bool should_swallow_key(std::string_view name);
// What that rule names now, less the keys and buttons held since the engine's start (whose
// events pass up to their release): as hook virtual-key codes and buttons, for hooks that
// must take hold of them beforehand. Waits for the settings' read lock.
std::vector<std::uint32_t> swallowed_keys();
std::vector<platform::MouseButton> swallowed_buttons();

} // namespace qnvx::input
