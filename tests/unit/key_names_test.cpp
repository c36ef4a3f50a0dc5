#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "input/key_names.h"

namespace qnvx::input {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The indexes that share a name with an earlier one, which reading the name gives.
const std::map<KeyIndex, KeyIndex> kSecondOfPair = {{5, 4}, {25, 24}, {31, 30}};
// The indexes no text reads back as.
const std::map<KeyIndex, std::string> kUnreadable = {
    {1, "AltGr"}, {76, "IntlBackslash"}, {88, "KpReturn"}, {104, "Function"}, {105, ""}};

TEST(KeyTable, EveryAcceptedTextReadsAsItsIndexInAnyCaseAndBetweenBlanks) {
  const auto table = key_table();
  ASSERT_EQ(table.size(), 106u);
  std::map<std::string_view, KeyIndex> owner;
  for (KeyIndex index = 0; index < table.size(); ++index) {
    for (std::string_view text : table[index].accepted) {
      if (text.empty()) continue;
      SCOPED_TRACE(std::string(text));
      EXPECT_TRUE(owner.emplace(text, index).second) << "also accepted by " << owner[text];
      EXPECT_EQ(parse_key_name(text), index);
      EXPECT_EQ(parse_key_name(" \t" + ascii_lower(text) + "\n"), index);
      EXPECT_EQ(parse_key_name("\u3000" + std::string(text) + "\u00a0"), index);
    }
  }
}

TEST(KeyTable, EveryNameReadsBackAsTheFirstIndexOfThatName) {
  for (KeyIndex index = 0; index < 106; ++index) {
    SCOPED_TRACE(index);
    const std::string name = key_name_of(index);
    if (auto unreadable = kUnreadable.find(index); unreadable != kUnreadable.end()) {
      EXPECT_EQ(name, unreadable->second);
      EXPECT_EQ(parse_key_name(name), std::nullopt);
      continue;
    }
    auto pair = kSecondOfPair.find(index);
    EXPECT_EQ(parse_key_name(name), pair == kSecondOfPair.end() ? index : pair->second) << name;
  }
  EXPECT_EQ(key_name_of(5), "Control");
  EXPECT_EQ(key_name_of(31), "Shift");
  EXPECT_EQ(key_name_of(25), "Meta");
  EXPECT_EQ(key_name_of(106), "");
}

TEST(KeyTable, CodesStopWhereTheTableSaysAndNoHookCodeNamesTwoKeys) {
  std::map<std::uint8_t, KeyIndex> hooked;
  for (KeyIndex index = 0; index < 107; ++index) {
    SCOPED_TRACE(index);
    if (index > 86) {
      EXPECT_EQ(virtual_key_of(index), 0);
    }
    if (index > 103) {
      EXPECT_EQ(scan_code_of(index), std::nullopt);
    }
    if (index >= 106) continue;
    for (std::uint8_t code : key_table()[index].hook_virtual_keys)
      if (code != 0) {
        EXPECT_TRUE(hooked.emplace(code, index).second) << int(code);
      }
  }
  EXPECT_EQ(virtual_key_of(52), 0x51);      // Q
  EXPECT_EQ(virtual_key_of(23), 0);         // LeftArrow: no held-key test
  EXPECT_EQ(scan_code_of(31), 0x36);        // the right Shift
  EXPECT_EQ(scan_code_of(6), std::nullopt); // Delete goes by its virtual-key code
  EXPECT_EQ(scan_code_of(103), 0x53);
}

TEST(KeyNames, ReadsTrimmedNamesInAnyCaseAndNoMouseButton) {
  const std::pair<std::string, std::optional<KeyIndex>> cases[] = {{" q ", 52},
                                                                   {"return", 28},
                                                                   {"Enter", 28},
                                                                   {"ENTER", 28},
                                                                   {"Kp.", 103},
                                                                   {"KPDELETE", 103},
                                                                   {"ctrl", 4},
                                                                   {" CTRL ", 4},
                                                                   {"win", 24},
                                                                   {"`", 39},
                                                                   {"\\", 75},
                                                                   {"'", 74},
                                                                   {"", std::nullopt},
                                                                   {"  ", std::nullopt},
                                                                   {"LButton", std::nullopt},
                                                                   {"XButton1", std::nullopt},
                                                                   {"Q Q", std::nullopt},
                                                                   {"F13", std::nullopt}};
  for (const auto& [text, index] : cases)
    EXPECT_EQ(parse_key_name(text), index) << '"' << text << '"';
}

TEST(KeyNames, MouseButtonsAreKnownByTheirNamesAndBitNumbers) {
  const std::pair<std::string, std::optional<std::uint16_t>> codes[] = {
      {"XButton1", 256}, {"XButton2", 257},   {" rbutton ", 258},        {"MBUTTON", 259},
      {"LButton", 260},  {"Q", std::nullopt}, {"XButton3", std::nullopt}};
  for (const auto& [text, code] : codes)
    EXPECT_EQ(mouse_button_code(text), code) << text;
  EXPECT_TRUE(is_mouse_button_name("XButton1"));
  EXPECT_FALSE(is_mouse_button_name("xbutton1"));
  EXPECT_FALSE(is_mouse_button_name(" XButton1"));
  EXPECT_TRUE(is_left_button_name(" LBUTTON "));
  EXPECT_FALSE(is_left_button_name("RButton"));
}

TEST(HotkeyText, ParsesModifiersAndTheLastKey) {
  using H = ParsedHotkey;
  const std::pair<std::string, std::optional<H>> cases[] = {
      {"Ctrl+Alt+Z", H{true, true, false, 77}},
      {"alt + f12", H{true, false, false, 13}},
      {"Control+Shift+Q", H{false, true, true, 52}},
      {"A+B", H{false, false, false, 81}},
      {"Win+Q", H{false, false, false, 52}}, // "Win" is the key Meta, no modifier
      {"Meta", H{false, false, false, 24}},
      {"A+Nope", std::nullopt},
      {"Ctrl", std::nullopt},
      {"Ctrl+Alt", std::nullopt},
      {"Ctrl++", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, parsed] : cases)
    EXPECT_EQ(parse_hotkey_text(text), parsed) << text;
}

TEST(HotkeyText, ChecksTextsForStorage) {
  using C = HotkeyCheck;
  const std::pair<std::string, std::optional<C>> cases[] = {
      {"XButton2", C{false, false, false, "XButton2"}},
      {" XButton2 ", C{false, false, false, "XButton2"}},
      {"Ctrl+XButton2", std::nullopt},
      {"xbutton2", std::nullopt},
      {"control+shift+kpplus", C{false, true, true, "KpPlus"}},
      {"ctrl+shift+return", C{false, true, true, "Enter"}},
      {"Ctrl+KP+", std::nullopt}, // "+" always separates
      {"Alt+", std::nullopt},
      {"Alt+F4", C{true, false, false, "F4"}}};
  for (const auto& [text, check] : cases)
    EXPECT_EQ(check_hotkey_text(text), check) << text;
}

TEST(HotkeyText, TellsWhichTextsMayBeBound) {
  const std::pair<std::string, bool> cases[] = {
      {"LButton", false},      {" lbutton ", false},    {"mbutton", true}, {"XBUTTON1", true},
      {"RButton", true},       {"Shift+F5", true},      {"", false},       {"   ", false},
      {"Ctrl+LButton", false}, {"Ctrl+MButton", false}, {"Nope", false}};
  for (const auto& [text, valid] : cases)
    EXPECT_EQ(is_valid_hotkey_text(text), valid) << text;
}

TEST(KeyNames, AKeyIsDownOnlyWhenItsHeldKeyCodeIs) {
  testing::FakePlatform fake;
  for (std::uint8_t code : {0x51, 0xDB, 0x25, 0x05}) // Q, "[", LeftArrow, XButton1
    fake.key_state.set_down(code, true);
  const std::pair<std::string, bool> cases[] = {
      {"Q", true},         {" q ", true},        {"W", false},
      {"[", false},        {"LeftArrow", false}, {"XButton1", true},
      {"xbutton1", false}, {"XButton2", false},  {"Nope", false}};
  for (const auto& [name, down] : cases)
    EXPECT_EQ(is_physically_down(name), down) << name;
}

} // namespace
} // namespace qnvx::input
