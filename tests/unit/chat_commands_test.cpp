#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat_scene.h"
#include "debug_mode.h"
#include "input/chat_flags.h"
#include "input/chat_window.h"
#include "input/hotkeys.h"
#include "shell_scene.h"

namespace qnvx::input {
namespace {

using testing::FreshQuickChat;
using testing::ShellScene;
using Events = std::vector<std::string>;
using Texts = std::vector<std::string>;

constexpr platform::NativeWindow kGame = 0x5A10;
constexpr platform::NativeWindow kOwnWindow = 0x300;

// The shell scene with the window "chat" (hidden, at the fallback place), the game window of
// another process and one of the program's own.
struct QuickChat {
  FreshQuickChat fresh;
  ShellScene scene;
  platform::FakeForegroundWindows& windows = scene.fake.foreground_windows;

  QuickChat() {
    scene.open("chat", 160, 140, 640, 150, false);
    windows.put(kGame, {.process = 5150, .caret = true});
    windows.put(kOwnWindow, {.process = platform::FakeForegroundWindows::kOwnProcess});
    windows.set_foreground(kGame);
  }
  bool shown() { return scene.shell.is_visible("chat").value_or(false); }
  platform::Point place() { return scene.shell.outer_position("chat").value_or(platform::Point{}); }
  // How often the shell was asked `op` on the chat window.
  std::size_t asked(std::string_view op) {
    std::size_t n = 0;
    for (const auto& call : scene.shell.calls())
      n += call.label == "chat" && call.op == op;
    return n;
  }
};

// Centred across, its middle at 56 % of the height: x = (1920 - 640 s) / 2,
// y = 0.56 * 1080 - 75 s.
TEST(ChatWindow, ItOpensCentredOnThePrimaryMonitorAtItsScale) {
  struct Case {
    double scale;
    platform::Point at;
  };
  for (const Case c : {Case{1.0, {640, 530}}, Case{1.5, {480, 492}}}) {
    SCOPED_TRACE(c.scale);
    QuickChat chat;
    chat.scene.fake.single_monitor(1920, 1080, 1040, c.scale);
    EXPECT_EQ(chat.scene.reply("chat_show"), "null");
    EXPECT_EQ(chat.place(), c.at);
    EXPECT_TRUE(chat.shown());
    EXPECT_EQ(chat.asked("focus"), 1u);
    EXPECT_TRUE(CHAT_WINDOW_OPEN);
    EXPECT_EQ(chat.scene.events(), Events{"chat-shown null"});
    EXPECT_EQ(GAME_WINDOW.get(), GameWindow{}) << "chat_show remembers no game window";
  }
}

TEST(ChatWindow, WithoutAPrimaryMonitorItOpensWhereItWas) {
  QuickChat chat;
  chat.scene.fake.screens.set({});
  EXPECT_EQ(chat.scene.reply("chat_show"), "null");
  EXPECT_EQ(chat.place(), (platform::Point{160, 140}));
  EXPECT_TRUE(chat.shown());
}

TEST(ChatWindow, WithoutTheWindowShowingDoesNothingButItsLine) {
  FreshQuickChat fresh;
  ShellScene scene;
  testing::switch_debug_mode_on();
  (void)scene.log.read();
  show_chat_window(scene.shell, true);
  EXPECT_FALSE(CHAT_WINDOW_OPEN);
  EXPECT_EQ(scene.events(), Events{});
  EXPECT_NE(scene.log.read().find("[CHAT] 没有 chat 窗口"), std::string::npos);
}

TEST(ChatHotkey, ItRemembersTheGameWindowAndASecondPressGivesTheGameTheKeyboardBack) {
  QuickChat chat;
  testing::switch_debug_mode_on();
  (void)chat.scene.log.read();
  toggle_chat_window(chat.scene.shell);
  EXPECT_EQ(GAME_WINDOW.get(), (GameWindow{kGame, 5150}));
  EXPECT_TRUE(chat.shown());
  EXPECT_TRUE(CHAT_WINDOW_OPEN);
  EXPECT_EQ(chat.scene.events(), Events{"chat-shown null"});

  toggle_chat_window(chat.scene.shell);
  EXPECT_FALSE(chat.shown());
  EXPECT_FALSE(CHAT_WINDOW_OPEN);
  EXPECT_EQ(chat.windows.activations(), std::vector<platform::NativeWindow>{kGame});
  EXPECT_EQ(chat.scene.events(), Events{});
  const std::string log = chat.scene.log.read();
  for (std::string_view line :
       {"[CHAT] 记录游戏窗口 hwnd=0x5a10", "[CHAT] 连发暂停（喊话窗已打开）",
        "[CHAT] show (game_hwnd=0x5a10, announce=true)", "[CHAT] 热键再按 → 关闭窗口",
        "[CHAT] 连发恢复（喊话窗已关闭）"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(ChatHotkey, OverTheProgramsOwnWindowTheLastGameWindowIsKept) {
  QuickChat chat;
  toggle_chat_window(chat.scene.shell);
  toggle_chat_window(chat.scene.shell);
  chat.windows.set_foreground(kOwnWindow);
  toggle_chat_window(chat.scene.shell);
  EXPECT_EQ(GAME_WINDOW.get(), (GameWindow{kGame, 5150}));
  EXPECT_TRUE(chat.shown());
}

TEST(ChatHotkey, WhileALineIsSentItIsIgnored) {
  QuickChat chat;
  CHAT_SENDING = true;
  toggle_chat_window(chat.scene.shell);
  EXPECT_FALSE(chat.shown());
  EXPECT_EQ(GAME_WINDOW.get(), GameWindow{});
  EXPECT_EQ(chat.scene.events(), Events{});
}

TEST(ChatCommands, HidingLeavesTheGameWindowAlone) {
  QuickChat chat;
  toggle_chat_window(chat.scene.shell);
  EXPECT_EQ(chat.scene.reply("chat_hide"), "null");
  EXPECT_FALSE(chat.shown());
  EXPECT_FALSE(CHAT_WINDOW_OPEN);
  EXPECT_TRUE(chat.windows.activations().empty());
}

// The page's text goes through the same cleaning as ui_dbg_log's: one line, control
// characters made spaces.
TEST(ChatCommands, TheDebugLineIsOnePageLineInDebugModeOnly) {
  QuickChat chat;
  EXPECT_EQ(chat.scene.reply("chat_debug", {{"msg", "quiet"}}), "null");
  EXPECT_EQ(chat.scene.log.read().find("quiet"), std::string::npos);
  testing::switch_debug_mode_on();
  (void)chat.scene.log.read();
  EXPECT_EQ(chat.scene.reply("chat_debug", {{"msg", "key Enter\nlen=3"}}), "null");
  EXPECT_NE(chat.scene.log.read().find("[CHAT-UI] key Enter len=3\n"), std::string::npos);
}

TEST(ChatCommands, TheConfigReadsALengthLimitOf0As100) {
  QuickChat chat;
  EXPECT_EQ(
      chat.scene.reply("chat_config"),
      R"({"enabled":true,"presets":["集合，准备开怪","我来拉怪，你们注意输出","注意躲避，马上 AOE",)"
      R"("治疗看好我"],"maxLen":100,"sendMode":"paste"})");
  app::change_settings([](base::AppConfig& c) {
    c.chat_max_len = 0;
    c.chat_send_mode = "char";
    c.chat_presets = {};
  });
  EXPECT_EQ(chat.scene.reply("chat_config"),
            R"({"enabled":true,"presets":[],"maxLen":100,"sendMode":"char"})");
}

TEST(ChatCommands, PresetsAreTrimmedCutAndKeptOnceEachUpTo16) {
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i)
    twenty.push_back("p" + std::to_string(i));
  const Texts first16(twenty.begin(), twenty.begin() + 16);
  struct Case {
    const char* what;
    std::uint64_t max_len;
    Texts given;
    Texts stored;
  };
  const Case cases[] = {
      {"padded, bare, empty, other", 100, {"  集合  ", "集合", "   ", "", "上"}, {"集合", "上"}},
      {"twenty", 100, twenty, first16},
      {"a limit of 500 cuts to 200", 500, {std::string(250, 'a')}, {std::string(200, 'a')}},
      {"a limit of 0 cuts to 100", 0, {std::string(150, 'b')}, {std::string(100, 'b')}},
      {"cut in characters, not trimmed again", 3, {"一二 三四"}, {"一二 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuickChat chat;
    app::change_settings([&](base::AppConfig& config) { config.chat_max_len = c.max_len; });
    EXPECT_EQ(chat.scene.reply("chat_set_presets", {{"presets", c.given}}), "null");
    EXPECT_EQ(chat.scene.settings().chat_presets, c.stored);
    const Events events = chat.scene.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("config-changed {")) << events[0];
  }
}

TEST(ChatCommands, TimingsAreHeldWithinTheirRanges) {
  struct Case {
    std::uint64_t given;
    std::vector<std::uint64_t> stored; // activate, ime wait, step, enter hold
  };
  for (const Case& c : {Case{0, {40, 150, 120, 10}}, Case{99999, {3000, 8000, 5000, 500}},
                        Case{300, {300, 300, 300, 300}}}) {
    SCOPED_TRACE(c.given);
    QuickChat chat;
    testing::switch_debug_mode_on();
    (void)chat.scene.log.read();
    EXPECT_EQ(chat.scene.reply("chat_set_timing", {{"activateMs", c.given},
                                                   {"imeWaitMs", c.given},
                                                   {"stepMs", c.given},
                                                   {"enterHoldMs", c.given}}),
              "null");
    const base::AppConfig s = chat.scene.settings();
    EXPECT_EQ((std::vector<std::uint64_t>{s.chat_activate_ms, s.chat_ime_wait_ms, s.chat_step_ms,
                                          s.chat_enter_hold_ms}),
              c.stored);
    EXPECT_NE(
        chat.scene.log.read().find(fmt::format("[CHAT] timing saved act={} ime={} step={} "
                                               "hold={}",
                                               c.stored[0], c.stored[1], c.stored[2], c.stored[3])),
        std::string::npos);
  }
  QuickChat chat;
  EXPECT_EQ(chat.scene.reply("chat_set_timing", {{"activateMs", 1}, {"imeWaitMs", 1}}),
            "error: invalid args `stepMs` for command `chat_set_timing`: command chat_set_timing "
            "missing required key stepMs");
}

TEST(ChatCommands, OnlyTheExactWordCharTypes) {
  for (const auto& [given, stored] : {std::pair{"char", "char"}, std::pair{"CHAR", "paste"},
                                      std::pair{"paste", "paste"}, std::pair{"", "paste"}}) {
    SCOPED_TRACE(given);
    QuickChat chat;
    EXPECT_EQ(chat.scene.reply("chat_set_send_mode", {{"mode", given}}), "null");
    EXPECT_EQ(chat.scene.settings().chat_send_mode, stored);
  }
}

TEST(ChatCommands, SwitchingTheChatBarOffDisarmsTheHotkeyAtOnceAndRefusesSends) {
  QuickChat chat;
  reapply_hotkeys();
  ASSERT_NE(HOTKEY_SLOTS[kChatSlot].load(), 0u);
  EXPECT_EQ(chat.scene.reply("chat_set_enabled", {{"enabled", false}}), "null");
  EXPECT_EQ(HOTKEY_SLOTS[kChatSlot].load(), 0u);
  Events events = chat.scene.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(R"("chatBarEnabled":false)"), std::string::npos) << events[0];
  EXPECT_EQ(chat.scene.reply("chat_send", {{"text", "gg"}}), "error: disabled");
  EXPECT_EQ(chat.scene.reply("chat_set_enabled", {{"enabled", true}}), "null");
  EXPECT_NE(HOTKEY_SLOTS[kChatSlot].load(), 0u);
}

// A failed save is the reply; the change stays in memory, nothing is announced and the
// hotkeys are not applied again.
TEST(ChatCommands, AFailedSaveIsTheReplyAndAnnouncesNothing) {
  QuickChat chat;
  reapply_hotkeys();
  chat.scene.block_settings_saves();
  const struct {
    std::string_view command;
    web_host::Json args;
  } cases[] = {
      {"chat_set_enabled", {{"enabled", false}}},
      {"chat_set_send_mode", {{"mode", "char"}}},
      {"chat_set_presets", {{"presets", Texts{"x"}}}},
      {"chat_set_timing", {{"activateMs", 0}, {"imeWaitMs", 0}, {"stepMs", 0}, {"enterHoldMs", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string reply = chat.scene.reply(c.command, c.args);
    EXPECT_TRUE(reply.starts_with("error: ")) << reply;
  }
  EXPECT_EQ(chat.scene.events(), Events{});
  EXPECT_NE(HOTKEY_SLOTS[kChatSlot].load(), 0u) << "still armed";
  const base::AppConfig s = chat.scene.settings();
  EXPECT_FALSE(s.chat_bar_enabled);
  EXPECT_EQ(s.chat_send_mode, "char");
  EXPECT_EQ(s.chat_presets, Texts{"x"});
  EXPECT_EQ(s.chat_activate_ms, 40u);
  chat.scene.unblock_settings_saves();
}

// A failed send brings the window back where it was, without "chat-shown", and tells every
// page why; a second send while one runs leaves that one's hidden window alone.
TEST(ChatCommands, AFailedSendShowsTheWindowAgainWithChatError) {
  QuickChat chat;
  EXPECT_EQ(chat.scene.reply("chat_send", {{"text", "gg"}}), "error: no_target");
  EXPECT_TRUE(chat.shown());
  EXPECT_TRUE(CHAT_WINDOW_OPEN);
  EXPECT_EQ(chat.scene.events(), Events{R"(chat-error "no_target")"});

  EXPECT_EQ(chat.scene.reply("chat_hide"), "null");
  CHAT_SENDING = true;
  EXPECT_EQ(chat.scene.reply("chat_send", {{"text", "gg"}}), "error: busy");
  EXPECT_FALSE(chat.shown());
  EXPECT_EQ(chat.scene.events(), Events{});
}

} // namespace
} // namespace qnvx::input
