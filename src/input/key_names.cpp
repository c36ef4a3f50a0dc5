#include "input/key_names.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "capture/character_names.h"
#include "platform/services.h"

namespace qnvx::input {
namespace {

// Name, accepted texts, hook virtual keys, held-key virtual key, scan code; by key index.
constexpr KeyRow kKeyTable[] = {
    {"Alt", {"ALT"}, {0xA4, 0xA5}, 0x12, 0x38},                 // 0
    {"AltGr", {}, {}, 0, {}},                                   // 1
    {"Backspace", {"BACKSPACE"}, {0x08}, 0x08, 0x0E},           // 2
    {"CapsLock", {"CAPSLOCK"}, {0x14}, 0, {}},                  // 3
    {"Control", {"CTRL", "CONTROL"}, {0xA2, 0xA3}, 0x11, 0x1D}, // 4
    {"Control", {}, {}, 0x11, 0x1D},                            // 5
    {"Delete", {"DEL", "DELETE"}, {0x2E}, 0, {}},               // 6
    {"DownArrow", {"DOWN", "DOWNARROW"}, {0x28}, 0, {}},        // 7
    {"End", {"END"}, {0x23}, 0, {}},                            // 8
    {"Escape", {"ESC", "ESCAPE"}, {0x1B}, 0x1B, 0x01},          // 9
    {"F1", {"F1"}, {0x70}, 0x70, 0x3B},                         // 10
    {"F10", {"F10"}, {0x79}, 0x79, 0x44},                       // 11
    {"F11", {"F11"}, {0x7A}, 0x7A, 0x57},                       // 12
    {"F12", {"F12"}, {0x7B}, 0x7B, 0x58},                       // 13
    {"F2", {"F2"}, {0x71}, 0x71, 0x3C},                         // 14
    {"F3", {"F3"}, {0x72}, 0x72, 0x3D},                         // 15
    {"F4", {"F4"}, {0x73}, 0x73, 0x3E},                         // 16
    {"F5", {"F5"}, {0x74}, 0x74, 0x3F},                         // 17
    {"F6", {"F6"}, {0x75}, 0x75, 0x40},                         // 18
    {"F7", {"F7"}, {0x76}, 0x76, 0x41},                         // 19
    {"F8", {"F8"}, {0x77}, 0x77, 0x42},                         // 20
    {"F9", {"F9"}, {0x78}, 0x78, 0x43},                         // 21
    {"Home", {"HOME"}, {0x24}, 0, {}},                          // 22
    {"LeftArrow", {"LEFT", "LEFTARROW"}, {0x25}, 0, {}},        // 23
    {"Meta", {"META", "WIN"}, {0x5B, 0x5C}, 0x5B, {}},          // 24
    {"Meta", {}, {}, 0x5B, {}},                                 // 25
    {"PageDown", {"PGDN", "PAGEDOWN"}, {0x22}, 0, {}},          // 26
    {"PageUp", {"PGUP", "PAGEUP"}, {0x21}, 0, {}},              // 27
    {"Enter", {"ENTER", "RETURN"}, {0x0D}, 0x0D, 0x1C},         // 28
    {"RightArrow", {"RIGHT", "RIGHTARROW"}, {0x27}, 0, {}},     // 29
    {"Shift", {"SHIFT"}, {0xA0, 0xA1}, 0x10, 0x2A},             // 30
    {"Shift", {}, {}, 0x10, 0x36},                              // 31
    {"Space", {"SPACE"}, {0x20}, 0x20, 0x39},                   // 32
    {"Tab", {"TAB"}, {0x09}, 0x09, 0x0F},                       // 33
    {"UpArrow", {"UP", "UPARROW"}, {0x26}, 0, {}},              // 34
    {"PrintScreen", {"PRTSC", "PRINTSCREEN"}, {0x2C}, 0, {}},   // 35
    {"ScrollLock", {"SCROLLLOCK"}, {0x91}, 0, {}},              // 36
    {"Pause", {"PAUSE"}, {0x13}, 0, {}},                        // 37
    {"NumLock", {"NUMLOCK"}, {0x90}, 0, {}},                    // 38
    {"`", {"`", "BACKQUOTE"}, {0xC0}, 0, 0x29},                 // 39
    {"1", {"1"}, {0x31}, 0x31, 0x02},                           // 40
    {"2", {"2"}, {0x32}, 0x32, 0x03},                           // 41
    {"3", {"3"}, {0x33}, 0x33, 0x04},                           // 42
    {"4", {"4"}, {0x34}, 0x34, 0x05},                           // 43
    {"5", {"5"}, {0x35}, 0x35, 0x06},                           // 44
    {"6", {"6"}, {0x36}, 0x36, 0x07},                           // 45
    {"7", {"7"}, {0x37}, 0x37, 0x08},                           // 46
    {"8", {"8"}, {0x38}, 0x38, 0x09},                           // 47
    {"9", {"9"}, {0x39}, 0x39, 0x0A},                           // 48
    {"0", {"0"}, {0x30}, 0x30, 0x0B},                           // 49
    {"-", {"-", "MINUS"}, {0xBD}, 0xBD, 0x0C},                  // 50
    {"=", {"=", "EQUAL"}, {0xBB}, 0, 0x0D},                     // 51
    {"Q", {"Q"}, {0x51}, 0x51, 0x10},                           // 52
    {"W", {"W"}, {0x57}, 0x57, 0x11},                           // 53
    {"E", {"E"}, {0x45}, 0x45, 0x12},                           // 54
    {"R", {"R"}, {0x52}, 0x52, 0x13},                           // 55
    {"T", {"T"}, {0x54}, 0x54, 0x14},                           // 56
    {"Y", {"Y"}, {0x59}, 0x59, 0x15},                           // 57
    {"U", {"U"}, {0x55}, 0x55, 0x16},                           // 58
    {"I", {"I"}, {0x49}, 0x49, 0x17},                           // 59
    {"O", {"O"}, {0x4F}, 0x4F, 0x18},                           // 60
    {"P", {"P"}, {0x50}, 0x50, 0x19},                           // 61
    {"[", {"[", "LEFTBRACKET"}, {0xDB}, 0, 0x1A},               // 62
    {"]", {"]", "RIGHTBRACKET"}, {0xDD}, 0, 0x1B},              // 63
    {"A", {"A"}, {0x41}, 0x41, 0x1E},                           // 64
    {"S", {"S"}, {0x53}, 0x53, 0x1F},                           // 65
    {"D", {"D"}, {0x44}, 0x44, 0x20},                           // 66
    {"F", {"F"}, {0x46}, 0x46, 0x21},                           // 67
    {"G", {"G"}, {0x47}, 0x47, 0x22},                           // 68
    {"H", {"H"}, {0x48}, 0x48, 0x23},                           // 69
    {"J", {"J"}, {0x4A}, 0x4A, 0x24},                           // 70
    {"K", {"K"}, {0x4B}, 0x4B, 0x25},                           // 71
    {"L", {"L"}, {0x4C}, 0x4C, 0x26},                           // 72
    {";", {";", "SEMICOLON"}, {0xBA}, 0xBA, 0x27},              // 73
    {"'", {"'", "QUOTE"}, {0xDE}, 0xDE, 0x28},                  // 74
    {"\\", {"\\", "BACKSLASH"}, {0xDC}, 0, 0x2B},               // 75
    {"IntlBackslash", {}, {}, 0, {}},                           // 76
    {"Z", {"Z"}, {0x5A}, 0x5A, 0x2C},                           // 77
    {"X", {"X"}, {0x58}, 0x58, 0x2D},                           // 78
    {"C", {"C"}, {0x43}, 0x43, 0x2E},                           // 79
    {"V", {"V"}, {0x56}, 0x56, 0x2F},                           // 80
    {"B", {"B"}, {0x42}, 0x42, 0x30},                           // 81
    {"N", {"N"}, {0x4E}, 0x4E, 0x31},                           // 82
    {"M", {"M"}, {0x4D}, 0x4D, 0x32},                           // 83
    {",", {",", "COMMA"}, {0xBC}, 0xBC, 0x33},                  // 84
    {".", {".", "DOT", "PERIOD"}, {0xBE}, 0xBE, 0x34},          // 85
    {"/", {"/", "SLASH"}, {0xBF}, 0xBF, 0x35},                  // 86
    {"Insert", {"INS", "INSERT"}, {0x2D}, 0, {}},               // 87
    {"KpReturn", {}, {}, 0, {}},                                // 88
    {"KpMinus", {"KP-", "KPMINUS"}, {0x6D}, 0, 0x4A},           // 89
    {"KpPlus", {"KP+", "KPPLUS"}, {0x6B}, 0, 0x4E},             // 90
    {"KpMultiply", {"KP*", "KPMULTIPLY"}, {0x6A}, 0, 0x37},     // 91
    {"KpDivide", {"KP/", "KPDIVIDE"}, {0x6F}, 0, 0x35},         // 92
    {"Kp0", {"KP0"}, {0x60}, 0, 0x52},                          // 93
    {"Kp1", {"KP1"}, {0x61}, 0, 0x4F},                          // 94
    {"Kp2", {"KP2"}, {0x62}, 0, 0x50},                          // 95
    {"Kp3", {"KP3"}, {0x63}, 0, 0x51},                          // 96
    {"Kp4", {"KP4"}, {0x64}, 0, 0x4B},                          // 97
    {"Kp5", {"KP5"}, {0x65}, 0, 0x4C},                          // 98
    {"Kp6", {"KP6"}, {0x66}, 0, 0x4D},                          // 99
    {"Kp7", {"KP7"}, {0x67}, 0, 0x47},                          // 100
    {"Kp8", {"KP8"}, {0x68}, 0, 0x48},                          // 101
    {"Kp9", {"KP9"}, {0x69}, 0, 0x49},                          // 102
    {"KpDelete", {"KP.", "KPDELETE"}, {0x6E}, 0, 0x53},         // 103
    {"Function", {}, {}, 0, {}},                                // 104
    {"", {}, {}, 0, {}},                                        // 105
};
static_assert(std::size(kKeyTable) == kKeyIndexCount);

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct MouseButton {
  std::string_view name;
  std::uint16_t held_bit;
  std::uint8_t virtual_key;
};

// In the order mouse_button_code compares them.
constexpr MouseButton kMouseButtons[] = {{"XButton1", 256, 5},
                                         {"XButton2", 257, 6},
                                         {"RButton", 258, 2},
                                         {"MButton", 259, 4},
                                         {"LButton", 260, 1}};

std::string_view trimmed(std::string_view text) {
  return capture::trim_white_space(text);
}

enum class Modifier { none, alt, ctrl, shift };

Modifier modifier_of(std::string_view part) {
  if (equals_ignoring_ascii_case(part, "alt")) return Modifier::alt;
  if (equals_ignoring_ascii_case(part, "ctrl") || equals_ignoring_ascii_case(part, "control"))
    return Modifier::ctrl;
  if (equals_ignoring_ascii_case(part, "shift")) return Modifier::shift;
  return Modifier::none;
}

// A hotkey text cut at every "+": its modifiers and its last other part, trimmed.
struct HotkeyParts {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  std::optional<std::string_view> key_part;
};

HotkeyParts split_hotkey_text(std::string_view text) {
  HotkeyParts parts;
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t plus = std::min(text.find('+', begin), text.size());
    const std::string_view part = trimmed(text.substr(begin, plus - begin));
    begin = plus + 1;
    if (part.empty()) continue;
    switch (modifier_of(part)) {
    case Modifier::alt:
      parts.alt = true;
      break;
    case Modifier::ctrl:
      parts.ctrl = true;
      break;
    case Modifier::shift:
      parts.shift = true;
      break;
    case Modifier::none:
      parts.key_part = part;
      break;
    }
  }
  return parts;
}

std::optional<ParsedHotkey> parsed(const HotkeyParts& parts) {
  if (!parts.key_part) return std::nullopt;
  auto key = parse_key_name(*parts.key_part);
  if (!key) return std::nullopt;
  return ParsedHotkey{parts.alt, parts.ctrl, parts.shift, *key};
}

} // namespace

std::string ascii_upper_cased(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), ascii_upper);
  return upper;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

std::span<const KeyRow> key_table() {
  return kKeyTable;
}

std::string key_name_of(KeyIndex index) {
  return index < kKeyIndexCount ? std::string(kKeyTable[index].name) : std::string();
}

std::optional<KeyIndex> parse_key_name(std::string_view text) {
  const std::string_view name = trimmed(text);
  if (name.empty()) return std::nullopt;
  const std::string upper = ascii_upper_cased(name);
  for (KeyIndex index = 0; index < kKeyIndexCount; ++index)
    if (std::ranges::find(kKeyTable[index].accepted, upper) != kKeyTable[index].accepted.end())
      return index;
  return std::nullopt;
}

std::uint8_t virtual_key_of(KeyIndex index) {
  return index < kKeyIndexCount ? kKeyTable[index].state_virtual_key : 0;
}

std::optional<std::uint8_t> scan_code_of(KeyIndex index) {
  return index < kKeyIndexCount ? kKeyTable[index].scan_code : std::nullopt;
}

std::optional<std::uint16_t> mouse_button_code(std::string_view text) {
  const std::string_view name = trimmed(text);
  for (const MouseButton& button : kMouseButtons)
    if (equals_ignoring_ascii_case(name, button.name)) return button.held_bit;
  return std::nullopt;
}

std::optional<std::uint16_t> held_bit_of(std::string_view name) {
  if (auto button = mouse_button_code(name)) return button;
  const auto index = parse_key_name(name);
  const std::uint8_t virtual_key = index ? virtual_key_of(*index) : 0;
  if (virtual_key == 0) return std::nullopt;
  return virtual_key;
}

std::optional<KeyIndex> hook_key_index(std::uint32_t virtual_key) {
  if (virtual_key == 0) return std::nullopt;
  for (KeyIndex index = 0; index < kKeyIndexCount; ++index)
    if (std::ranges::find(kKeyTable[index].hook_virtual_keys, virtual_key) !=
        kKeyTable[index].hook_virtual_keys.end())
      return index;
  return std::nullopt;
}

bool is_mouse_button_name(std::string_view text) {
  return std::ranges::any_of(kMouseButtons,
                             [text](const MouseButton& button) { return button.name == text; });
}

bool is_left_button_name(std::string_view text) {
  return equals_ignoring_ascii_case(trimmed(text), "lbutton");
}

std::optional<std::string> canonical_key_name(std::string_view text) {
  if (is_mouse_button_name(text)) return std::string(text);
  if (auto index = parse_key_name(text)) return key_name_of(*index);
  return std::nullopt;
}

std::optional<ParsedHotkey> parse_hotkey_text(std::string_view text) {
  return parsed(split_hotkey_text(text));
}

std::optional<HotkeyCheck> check_hotkey_text(std::string_view text) {
  const HotkeyParts parts = split_hotkey_text(trimmed(text));
  if (!parts.key_part) return std::nullopt;
  if (is_mouse_button_name(*parts.key_part)) {
    if (parts.alt || parts.ctrl || parts.shift) return std::nullopt;
    return HotkeyCheck{false, false, false, std::string(*parts.key_part)};
  }
  auto hotkey = parsed(parts);
  if (!hotkey) return std::nullopt;
  return HotkeyCheck{hotkey->alt, hotkey->ctrl, hotkey->shift, key_name_of(hotkey->key)};
}

bool names_modifiers_before_its_key(std::string_view text) {
  const std::size_t last_plus = text.rfind('+');
  if (last_plus == std::string_view::npos) return true;
  for (std::size_t begin = 0; begin <= last_plus;) {
    const std::size_t plus = text.find('+', begin);
    if (modifier_of(trimmed(text.substr(begin, plus - begin))) == Modifier::none) return false;
    begin = plus + 1;
  }
  return true;
}

bool is_valid_hotkey_text(std::string_view text) {
  const std::string_view hotkey = trimmed(text);
  if (hotkey.empty() || equals_ignoring_ascii_case(hotkey, "lbutton")) return false;
  for (std::string_view button : {"mbutton", "rbutton", "xbutton1", "xbutton2"})
    if (equals_ignoring_ascii_case(hotkey, button)) return true;
  return parse_hotkey_text(hotkey).has_value();
}

bool is_physically_down(std::string_view name) {
  for (const MouseButton& button : kMouseButtons)
    if (button.name == name) return platform::key_state().is_down(button.virtual_key);
  auto index = parse_key_name(name);
  const std::uint8_t virtual_key = index ? virtual_key_of(*index) : 0;
  return virtual_key != 0 && platform::key_state().is_down(virtual_key);
}

} // namespace qnvx::input
