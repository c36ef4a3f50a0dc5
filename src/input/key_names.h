// key_names.h - the one key model of the program: key indexes, their names and codes, the
// mouse-button names, hotkey texts, and whether a key is held right now.
//
// A key index runs from 0 to 105; 0 to 104 are the rows of the key table, 105 stands for any
// other key and is produced by no function here. Some indexes share a name (4 and 5
// "Control", 24 and 25 "Meta", 30 and 31 "Shift"); reading a name always gives the first.
// Each row carries the texts that read back as it (compared trimmed and with ASCII letters
// upper-cased), the virtual-key codes the keyboard hook maps to it, the virtual-key code of
// the held-key test and the set-1 scan code used to inject it.
//
// The mouse buttons "LButton", "RButton", "MButton", "XButton1" and "XButton2" are no key
// indexes: the held-key test knows them by the virtual-key codes 1, 2, 4, 5 and 6, and the
// held-key bit map by the bit numbers 260, 258, 259, 256 and 257 (bits 0 to 255 are
// virtual-key codes).
//
// Hotkey texts are modifiers and one key joined by "+" ("Ctrl+Alt+Z"); "+" always separates,
// so no hotkey names the keypad's plus by "KP+". Everything but is_physically_down is a pure
// look-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qnvx::input {

using KeyIndex = std::uint32_t;
inline constexpr KeyIndex kKeyIndexCount = 106; // 105 is "any other key"

// One row of the key table.
struct KeyRow {
  std::string_view name;                         // empty for 105
  std::array<std::string_view, 3> accepted;      // upper case; unused places empty
  std::array<std::uint8_t, 2> hook_virtual_keys; // unused places 0
  std::uint8_t state_virtual_key = 0;            // 0: none
  std::optional<std::uint8_t> scan_code;
};

// Texts with ASCII letters in upper case, as names, paths and hotkey parts are compared.
std::string ascii_upper_cased(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The whole table, indexed by key index.
std::span<const KeyRow> key_table();

// The canonical name; empty for 105 and above.
std::string key_name_of(KeyIndex index);
// The index a text names, or none (mouse-button names are no keys).
std::optional<KeyIndex> parse_key_name(std::string_view text);
// The virtual-key code of the held-key test; 0 when the key has none.
std::uint8_t virtual_key_of(KeyIndex index);
// The scan code to inject; none when the key is injected by its virtual-key code.
std::optional<std::uint8_t> scan_code_of(KeyIndex index);

// The held-key bit number of a mouse button; the text is trimmed and compared ignoring ASCII
// case.
std::optional<std::uint16_t> mouse_button_code(std::string_view text);
// The held-key bit number of a key or mouse button: the mouse_button_code, else the virtual
// key of the key the text names; none for a text that names neither or a key without one.
std::optional<std::uint16_t> held_bit_of(std::string_view name);
// The key whose row lists this hook virtual-key code; none for a code outside the table.
std::optional<KeyIndex> hook_key_index(std::uint32_t virtual_key);
// Exactly one of the five names, in their case and without blanks.
bool is_mouse_button_name(std::string_view text);
// "lbutton" in any case, trimmed.
bool is_left_button_name(std::string_view text);
// The name a key is stored under: the canonical name of the key a text names, or a
// mouse-button name exactly as it is; none for any other text.
std::optional<std::string> canonical_key_name(std::string_view text);

struct ParsedHotkey {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  KeyIndex key = 0;
  bool operator==(const ParsedHotkey&) const = default;
};

// The modifiers and the last key a hotkey text names; none when it names no key (then the
// text counts as invalid as a whole, modifiers included). "Win" and "Meta" are the key
// "Meta", no modifier.
std::optional<ParsedHotkey> parse_hotkey_text(std::string_view text);

// A hotkey text as it is stored: its modifiers and the canonical name of its key, or a mouse
// button (exactly so written, without modifiers).
struct HotkeyCheck {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  std::string name;
  bool operator==(const HotkeyCheck&) const = default;
};
std::optional<HotkeyCheck> check_hotkey_text(std::string_view text);

// Whether every part of a hotkey text before its last "+" names a modifier ("Alt", "Ctrl",
// "Control" or "Shift", trimmed, in any case): readers take the last other part as the key and
// pass over the rest, so "A+F1" reads as F1.
bool names_modifiers_before_its_key(std::string_view text);

// Whether a text may be bound as a hotkey: a key with its modifiers, or a mouse button other
// than the left one alone (in any case).
bool is_valid_hotkey_text(std::string_view text);

// Whether the named key or mouse button is down at this moment; keys without a held-key
// virtual-key code never are.
bool is_physically_down(std::string_view name);

} // namespace qnvx::input
