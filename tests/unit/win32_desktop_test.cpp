#include <algorithm>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/keyboard_repeat.h"
#include "platform/win32/registry.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_foreground_windows.h"
#include "platform/win32/win32_screens.h"

namespace qnvx::platform {
namespace {

TEST(ClipboardFormats, StandardNamesAndRegisteredOnesGoBothWays) {
  for (std::uint32_t id : {CF_TEXT, CF_UNICODETEXT, CF_DIB, CF_HDROP, CF_LOCALE, CF_DIBV5}) {
    SCOPED_TRACE(id);
    const auto name = clipboard_format_name(id);
    ASSERT_TRUE(name);
    EXPECT_EQ(clipboard_format_id(*name), id);
  }
  EXPECT_EQ(clipboard_format_name(CF_UNICODETEXT), "CF_UNICODETEXT");
  const auto html = clipboard_format_id("HTML Format");
  ASSERT_TRUE(html);
  EXPECT_GE(*html, 0xC000u);
  EXPECT_EQ(clipboard_format_name(*html), "HTML Format");
}

TEST(ClipboardFormats, OnlyMemoryFormatsAreCopiedAsBytes) {
  for (std::uint32_t id : {std::uint32_t{CF_TEXT}, std::uint32_t{CF_UNICODETEXT},
                           std::uint32_t{CF_DIB}, std::uint32_t{CF_HDROP}, std::uint32_t{0xC123}})
    EXPECT_TRUE(clipboard_format_is_memory(id)) << id;
  for (std::uint32_t id : {CF_BITMAP, CF_PALETTE, CF_ENHMETAFILE, CF_METAFILEPICT, CF_DSPBITMAP,
                           CF_PRIVATEFIRST, CF_PRIVATELAST, CF_GDIOBJFIRST, CF_GDIOBJLAST})
    EXPECT_FALSE(clipboard_format_is_memory(id)) << id;
}

TEST(ClipboardFormats, TextBecomesUtf16WithItsTerminator) {
  EXPECT_EQ(unicode_text_bytes(""), std::string(2, '\0'));
  EXPECT_EQ(unicode_text_bytes("A\xC3\xA9"), std::string("A\0\xE9\0\0\0", 6));
  // Outside the basic plane: a surrogate pair.
  EXPECT_EQ(unicode_text_bytes("\xF0\x9F\x98\x80"), std::string("\x3D\xD8\x00\xDE\0\0", 6));
}

// The test's own clipboard under Wine; on a real desktop what it held is put back.
TEST(Win32Clipboard, PutsTextAndPutsBackWhatItHeld) {
  Win32Clipboard clipboard;
  auto before = clipboard.content();
  ASSERT_TRUE(before) << before.error();
  ASSERT_TRUE(clipboard.set_text("chat line \xE4\xBD\xA0\xE5\xA5\xBD"));
  auto with_text = clipboard.content();
  ASSERT_TRUE(with_text) << with_text.error();
  const auto text = std::ranges::find(with_text->formats, "CF_UNICODETEXT", &ClipboardFormat::name);
  ASSERT_NE(text, with_text->formats.end());
  EXPECT_EQ(text->bytes.substr(0, unicode_text_bytes("chat line \xE4\xBD\xA0\xE5\xA5\xBD").size()),
            unicode_text_bytes("chat line \xE4\xBD\xA0\xE5\xA5\xBD"));
  EXPECT_TRUE(text->type.empty());

  const std::vector<ClipboardFormat> kept = {{"CF_UNICODETEXT", "", unicode_text_bytes("kept")},
                                             {"QNVX test format", "", std::string("\0\1\2", 3)}};
  ASSERT_TRUE(clipboard.restore(kept));
  auto restored = clipboard.content();
  ASSERT_TRUE(restored) << restored.error();
  for (const auto& format : kept) {
    SCOPED_TRACE(format.name);
    const auto found = std::ranges::find(restored->formats, format.name, &ClipboardFormat::name);
    ASSERT_NE(found, restored->formats.end());
    EXPECT_EQ(found->bytes.substr(0, format.bytes.size()), format.bytes);
  }
  EXPECT_TRUE(clipboard.restore(before->formats));
}

TEST(Win32Clipboard, ARestoreItCannotDoLeavesTheContentAsItWas) {
  Win32Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text("stays"));
  auto refused = clipboard.restore({{"CF_UNICODETEXT", "", unicode_text_bytes("gone")},
                                    {"CF_BITMAP", "", "not a bitmap handle"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("CF_BITMAP"), std::string::npos);
  auto content = clipboard.content();
  ASSERT_TRUE(content) << content.error();
  const auto text = std::ranges::find(content->formats, "CF_UNICODETEXT", &ClipboardFormat::name);
  ASSERT_NE(text, content->formats.end());
  EXPECT_EQ(text->bytes.substr(0, unicode_text_bytes("stays").size()), unicode_text_bytes("stays"));
}

TEST(RegistryKeys, NameTheUsersOrTheMachinesKey) {
  struct Case {
    std::string_view key;
    std::optional<RegistryKeyName> expected;
  };
  const Case cases[] = {
      {"HKCU\\Control Panel\\Keyboard", RegistryKeyName{true, "Control Panel\\Keyboard"}},
      {"HKEY_CURRENT_USER\\Software", RegistryKeyName{true, "Software"}},
      {"HKLM\\SOFTWARE\\WOW6432Node\\Microsoft",
       RegistryKeyName{false, "SOFTWARE\\WOW6432Node\\Microsoft"}},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE", RegistryKeyName{false, "SOFTWARE"}},
      {"HKCR\\.txt", std::nullopt},
      {"HKCU\\", std::nullopt},
      {"HKCU", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto name = parse_registry_key(c.key);
    ASSERT_EQ(name.has_value(), c.expected.has_value());
    if (name) {
      EXPECT_EQ(name->current_user, c.expected->current_user);
      EXPECT_EQ(name->path, c.expected->path);
    }
  }
}

// Read only: keys every Windows, and Wine, has.
TEST(RegistryKeys, TellWhetherAValueIsThere) {
  EXPECT_TRUE(registry_value_present("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                     "CurrentVersion"));
  EXPECT_FALSE(
      registry_value_present("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "pv"));
  EXPECT_FALSE(registry_value_present("HKCU\\Software\\qnvx-no-such-key", "pv"));
  EXPECT_FALSE(RegistryWebRuntime().present_at(
      "HKCU\\Software\\qnvx-no-such-key\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"));
  EXPECT_FALSE(RegistryWebRuntime().present_at("not a key"));
}

// Only settings that are refused before anything is written: the test changes nothing.
TEST(RegistryKeyboardRepeat, RefusesValuesOutOfRangeAndLeavesTheSettingsAlone) {
  for (const KeyboardRepeatSettings settings :
       {KeyboardRepeatSettings{4, 31}, KeyboardRepeatSettings{0, 32}}) {
    SCOPED_TRACE(settings.delay * 100 + settings.speed);
    auto applied = system_keyboard_repeat().apply(settings);
    ASSERT_FALSE(applied);
    EXPECT_NE(applied.error().find("left as it was"), std::string::npos) << applied.error();
  }
}

TEST(Win32Screens, AMonitorRecordBecomesItsRectanglesAndScale) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  info.rcMonitor = {-1920, -120, 0, 960};
  info.rcWork = {-1920, -120, 0, 920};
  info.dwFlags = 0;
  wcscpy(info.szDevice, L"\\\\.\\DISPLAY2");
  const Monitor left = monitor_of(info, 144);
  EXPECT_EQ(left.name, "\\\\.\\DISPLAY2");
  EXPECT_EQ(left.area, (Rect{-1920, -120, 1920, 1080}));
  EXPECT_EQ(left.work_area, (Rect{-1920, -120, 1920, 1040}));
  EXPECT_DOUBLE_EQ(left.scale, 1.5);
  EXPECT_FALSE(left.primary);

  info.rcWork = {};
  info.dwFlags = MONITORINFOF_PRIMARY;
  const Monitor primary = monitor_of(info, 96);
  EXPECT_EQ(primary.work_area, primary.area);
  EXPECT_DOUBLE_EQ(primary.scale, 1.0);
  EXPECT_TRUE(primary.primary);
}

TEST(Win32Screens, ListsMonitorsWhoseWorkAreaLiesInside) {
  int primaries = 0;
  for (const Monitor& m : Win32Screens().monitors()) {
    SCOPED_TRACE(m.name);
    EXPECT_GT(m.area.width, 0);
    EXPECT_GT(m.area.height, 0);
    EXPECT_GE(m.work_area.x, m.area.x);
    EXPECT_GE(m.work_area.y, m.area.y);
    EXPECT_LE(m.work_area.x + m.work_area.width, m.area.x + m.area.width);
    EXPECT_LE(m.work_area.y + m.work_area.height, m.area.y + m.area.height);
    EXPECT_GT(m.scale, 0.0);
    primaries += m.primary;
  }
  EXPECT_LE(primaries, 1);
}

TEST(Win32ForegroundWindows, KnowsAWindowAndItsProcessWhileItExists) {
  Win32ForegroundWindows windows;
  // Message-only: Wine without a display makes no top-level window that could show.
  const HWND own = CreateWindowExW(0, L"STATIC", L"qnvx test", 0, 0, 0, 100, 100, HWND_MESSAGE,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  const auto window = static_cast<NativeWindow>(reinterpret_cast<std::uintptr_t>(own));
  EXPECT_TRUE(windows.exists(window));
  EXPECT_EQ(windows.process_id(window), windows.own_process_id());
  EXPECT_EQ(windows.own_process_id(), GetCurrentProcessId());

  EXPECT_FALSE(windows.shows_caret(window));
  ASSERT_TRUE(CreateCaret(own, nullptr, 1, 10));
  EXPECT_TRUE(windows.shows_caret(window));
  DestroyCaret();
  EXPECT_FALSE(windows.shows_caret(window));

  DestroyWindow(own);
  EXPECT_FALSE(windows.exists(window));
  EXPECT_EQ(windows.process_id(window), std::nullopt);
  EXPECT_FALSE(windows.shows_caret(window));
  EXPECT_FALSE(windows.exists(0));
  EXPECT_EQ(windows.process_id(0), std::nullopt);
}

} // namespace
} // namespace qnvx::platform
