#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat_scene.h"
#include "input/chat_flags.h"
#include "input/chat_sender.h"

namespace qnvx::input {
namespace {

using testing::ChatScene;
using Ms = std::vector<std::uint64_t>;
using Texts = std::vector<std::string>;

const platform::ClipboardFormat kImage{"image/png", "image/png", std::string("\x89PNG\r\n", 6)};
const platform::ClipboardFormat kText{"UTF8_STRING", "UTF8_STRING", "kept"};

bool has(const std::string& log, std::string_view line) {
  return log.find(line) != std::string::npos;
}

// With the defaults, G HUB taking every report and the caret there at once: activate 200,
// opening Enter held 100, 40, clipboard 40, Ctrl+V 16/24/16, step 200, closing Enter held 100,
// restore after 180.
TEST(ChatSender, APasteSendTakes916MsAndPutsEveryClipboardFormatBack) {
  ChatScene chat;
  chat.scene.debug_mode();
  chat.clipboard.hold({kImage, kText}, {"text/html: its owner gave nothing"});
  chat.open_over_game();
  (void)chat.scene.log.read();

  const auto sent = chat.send("你好 gg");
  ASSERT_TRUE(sent.result) << sent.result.error();
  EXPECT_EQ(sent.ms, 916u);
  EXPECT_EQ(chat.sleeps(), (Ms{200, 100, 40, 40, 16, 24, 16, 200, 100, 180}));
  // The probe's zero report, the opening Enter, Ctrl+V as four reports, the closing Enter.
  EXPECT_EQ(chat.reports(),
            (Texts{"00:", "00:28", "00:", "01:", "01:19", "01:", "00:", "00:28", "00:"}));
  EXPECT_TRUE(chat.scene.output.sent().empty()) << "every key went through the device";
  EXPECT_EQ(chat.clipboard.texts(), Texts{"你好 gg"});
  EXPECT_EQ(chat.clipboard.held(), (std::vector<platform::ClipboardFormat>{kImage, kText}));
  EXPECT_EQ(chat.windows.activations(), std::vector<platform::NativeWindow>{ChatScene::kGame});
  EXPECT_FALSE(chat.scene.shell.is_visible("chat").value_or(true)) << "hidden while it typed";
  EXPECT_FALSE(CHAT_SENDING);
  EXPECT_FALSE(CHAT_WINDOW_OPEN);
  const std::string log = chat.scene.log.read();
  for (std::string_view line :
       {"[CHAT] 开始发送 len=5 mode=paste target=0x5a10", "[CHAT] 已隐藏自己，等焦点回游戏",
        "[CHAT] Enter前 IME=None 判定=按回车开框",
        "[CHAT] 开框Enter完成 通道=lghub 等待=0ms budget=200 caret=true ime=false",
        "[CHAT] 剪贴板格式无法保存，发送后缺失: text/html: its owner gave nothing",
        "[CHAT] Ctrl+V 已发 通道=lghub ok=true", "[CHAT] 发送Enter已发 通道=lghub ok=true",
        "[CHAT] 连发恢复（喊话已发出）", "[CHAT] 发送完成 用时 916ms"})
    EXPECT_TRUE(has(log, line)) << line << "\n" << log;
}

TEST(ChatSender, AnOpenInputMethodSkipsTheOpeningEnterAndWaits80Ms) {
  ChatScene chat;
  chat.windows.put(ChatScene::kGame, {.process = ChatScene::kGameProcess, .input_method = true});
  chat.open_over_game();
  const auto sent = chat.send("gg");
  ASSERT_TRUE(sent.result) << sent.result.error();
  EXPECT_EQ(chat.sleeps(), (Ms{200, 40, 40, 40, 16, 24, 16, 200, 100, 180}));
  EXPECT_EQ(sent.ms, 856u);
  EXPECT_EQ(chat.reports(), (Texts{"00:", "01:", "01:19", "01:", "00:", "00:28", "00:"}));
}

// The opening Enter must go through the device; the system's injection alone is refused, as
// the game is taken not to open its chat box for it.
TEST(ChatSender, WithoutGHubTheOpeningEnterFailsAndTheClipboardStaysAsItWas) {
  ChatScene chat(false);
  chat.scene.debug_mode();
  chat.clipboard.hold({kText});
  chat.open_over_game();
  (void)chat.scene.log.read();
  const auto sent = chat.send("gg");
  EXPECT_EQ(sent.result, fail("inject_failed"));
  EXPECT_EQ(chat.scene.output.timeline(4), "Enter:D@200 Enter:U@300");
  EXPECT_TRUE(chat.clipboard.texts().empty());
  EXPECT_EQ(chat.clipboard.restores(), 0);
  EXPECT_FALSE(CHAT_SENDING);
  EXPECT_TRUE(CHAT_WINDOW_OPEN) << "a failed send leaves the window's hold on the keyboard";
  const std::string log = chat.scene.log.read();
  EXPECT_TRUE(has(log, "[CHAT] 开框回车注入失败 通道=sendinput")) << log;
  EXPECT_TRUE(has(log, "[CHAT] 发送失败 err=inject_failed 用时 300ms")) << log;
}

TEST(ChatSender, AWaitThatSawNoCaretShortensTheNextAndOneThatSawItClearsTheMiss) {
  ChatScene chat;
  chat.scene.debug_mode();
  chat.change_settings([](base::AppConfig& c) {
    c.chat_step_ms = 400;
    c.chat_ime_wait_ms = 1000;
  });
  chat.windows.put(ChatScene::kGame, {.process = ChatScene::kGameProcess});
  chat.open_over_game();
  (void)chat.scene.log.read();
  struct Case {
    bool caret;
    std::string_view line;
    bool missed_after;
  };
  const Case cases[] = {
      {false, "等待=1000ms budget=1000 caret=false", true},
      {false, "等待=300ms budget=300 caret=false", true},
      {true, "等待=0ms budget=300 caret=true", false},
      {true, "等待=0ms budget=1000 caret=true", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    chat.windows.put(ChatScene::kGame, {.process = ChatScene::kGameProcess, .caret = c.caret});
    ASSERT_TRUE(chat.send("gg").result);
    EXPECT_TRUE(has(chat.scene.log.read(), c.line));
    EXPECT_EQ(CHAT_WAIT_MISSED, c.missed_after);
  }
}

// The text is cut to the limit in characters, then trimmed; a limit of 0 stands for 100.
TEST(ChatSender, TheTextIsCutBeforeItIsTrimmed) {
  struct Case {
    std::uint64_t max_len;
    std::string text;
    std::string sent;
  };
  const Case cases[] = {
      {3, "  ab", "a"},
      {0, std::string(150, 'x'), std::string(100, 'x')},
      {2, "\u3000喊话吧", "喊"},
      {100, " 一二三 ", "一二三"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ChatScene chat;
    chat.change_settings([&](base::AppConfig& config) { config.chat_max_len = c.max_len; });
    chat.open_over_game();
    ASSERT_TRUE(chat.send(c.text).result);
    EXPECT_EQ(chat.clipboard.texts(), Texts{c.sent});
  }
}

TEST(ChatSender, RefusalsBeforeTheSendTakeNoFlag) {
  ChatScene chat;
  chat.open_over_game();
  EXPECT_EQ(chat.send("   ").result, fail("empty"));
  EXPECT_EQ(chat.send("").result, fail("empty"));
  chat.change_settings([](base::AppConfig& c) { c.chat_bar_enabled = false; });
  EXPECT_EQ(chat.send("gg").result, fail("disabled"));
  EXPECT_FALSE(CHAT_SENDING);
  EXPECT_TRUE(chat.windows.activations().empty());
}

// In typing mode each character goes to the key output as Unicode events, a character above
// U+FFFF as its two surrogates, each with a 12 ms pause after it; the clipboard is left alone.
TEST(ChatSender, TypingSendsEachCharacterAsUnicodeEventsAndLeavesTheClipboardAlone) {
  ChatScene chat;
  chat.scene.debug_mode();
  chat.change_settings([](base::AppConfig& c) { c.chat_send_mode = "char"; });
  chat.clipboard.hold({kImage});
  chat.clipboard.fail_reads_with("read refused");
  chat.open_over_game();
  (void)chat.scene.log.read();
  const auto sent = chat.send("a😀");
  ASSERT_TRUE(sent.result) << sent.result.error();
  EXPECT_EQ(chat.scene.output.timeline(6),
            "U+0061:D@340 U+0061:U@340 U+D83D:D@352 U+D83D:U@352 U+DE00:D@352 U+DE00:U@352");
  EXPECT_EQ(chat.sleeps(), (Ms{200, 100, 40, 12, 12, 200, 100, 180}));
  EXPECT_TRUE(chat.clipboard.texts().empty());
  EXPECT_EQ(chat.clipboard.restores(), 0);
  const std::string log = chat.scene.log.read();
  EXPECT_FALSE(has(log, "剪贴板")) << "the clipboard was not even read: " << log;
  EXPECT_TRUE(has(log, "[CHAT] 逐字注入 2 字完成")) << log;
}

// Only the exact word "char" types.
TEST(ChatSender, ASendModeOtherThanCharPastes) {
  ChatScene chat;
  chat.change_settings([](base::AppConfig& c) { c.chat_send_mode = "CHAR"; });
  chat.open_over_game();
  ASSERT_TRUE(chat.send("gg").result);
  EXPECT_EQ(chat.clipboard.texts(), Texts{"gg"});
  EXPECT_TRUE(chat.scene.output.sent().empty());
}

TEST(ChatSender, TheClipboardFailuresOfAPaste) {
  {
    SCOPED_TRACE("the text cannot be put on it");
    ChatScene chat;
    chat.clipboard.hold({kText});
    chat.clipboard.fail_with("no owner");
    chat.open_over_game();
    EXPECT_EQ(chat.send("gg").result, fail("clipboard: no owner"));
    EXPECT_EQ(chat.clipboard.held(), std::vector<platform::ClipboardFormat>{kText});
  }
  {
    SCOPED_TRACE("it cannot be read: sent, and the text stays on it");
    ChatScene chat;
    chat.scene.debug_mode();
    chat.clipboard.fail_reads_with("no answer");
    chat.open_over_game();
    EXPECT_TRUE(chat.send("gg").result);
    EXPECT_EQ(chat.clipboard.restores(), 0);
    EXPECT_TRUE(has(chat.scene.log.read(), "[CHAT] 剪贴板读取失败，发送后不还原: no answer"));
  }
  {
    SCOPED_TRACE("an empty clipboard: nothing to put back");
    ChatScene chat;
    chat.open_over_game();
    EXPECT_TRUE(chat.send("gg").result);
    EXPECT_EQ(chat.clipboard.restores(), 0);
  }
}

TEST(ChatSender, ASendNeedsTheRememberedGameWindowOfItsOwnProcess) {
  struct Case {
    const char* what;
    std::function<void(ChatScene&)> change;
    std::string_view error;
  };
  const Case cases[] = {
      {"never remembered", [](ChatScene&) { GAME_WINDOW.set({}); }, "no_target"},
      {"closed", [](ChatScene& c) { c.windows.remove(ChatScene::kGame); }, "target_gone"},
      {"its handle now another process's window",
       [](ChatScene& c) { c.windows.put(ChatScene::kGame, {.process = 77, .caret = true}); },
       "target_gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatScene chat;
    chat.clipboard.hold({kText});
    chat.open_over_game();
    c.change(chat);
    EXPECT_EQ(chat.send("gg").result, fail(std::string(c.error)));
    EXPECT_TRUE(chat.windows.activations().empty());
    EXPECT_TRUE(chat.clipboard.texts().empty());
    EXPECT_EQ(chat.clipboard.restores(), 0);
    EXPECT_FALSE(CHAT_SENDING);
  }
}

TEST(ChatSender, AGameWindowThatDoesNotTakeTheKeyboardFailsAfter800Ms) {
  ChatScene chat;
  chat.scene.debug_mode();
  chat.open_over_game();
  chat.windows.set_foreground(ChatScene::kOtherWindow);
  chat.windows.answer_activations(false);
  (void)chat.scene.log.read();
  const auto sent = chat.send("gg");
  EXPECT_EQ(sent.result, fail("focus_failed"));
  EXPECT_EQ(sent.ms, 800u);
  EXPECT_EQ(chat.sleeps(), Ms(40, 20));
  const std::string log = chat.scene.log.read();
  EXPECT_TRUE(has(log, "[CHAT] 抢焦点失败 target=0x5a10 now=0x7700")) << log;
  EXPECT_TRUE(has(log, "[CHAT] 发送失败 err=focus_failed 用时 800ms")) << log;
}

TEST(ChatSender, ASecondSendWhileOneRunsFailsAtOnceAndLeavesTheFirstItsFlag) {
  ChatScene chat;
  chat.open_over_game();
  auto first =
      std::async(std::launch::async, [&] { return send_chat_text(chat.scene.shell, "a"); });
  ASSERT_TRUE(chat.scene.fake.clock.wait_for_sleeps(1)) << "the first is under way";
  EXPECT_EQ(send_chat_text(chat.scene.shell, "b"), fail("busy"));
  EXPECT_TRUE(CHAT_SENDING);
  ASSERT_TRUE(chat.scene.run_until(
      [&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(first.get());
  EXPECT_FALSE(CHAT_SENDING);
  EXPECT_EQ(chat.clipboard.texts(), Texts{"a"});
}

TEST(ChatSender, EscapeFirstClearsTheGameInputBeforeTheOpeningEnter) {
  ChatScene chat;
  chat.change_settings([](base::AppConfig& c) { c.chat_esc_first = true; });
  chat.open_over_game();
  ASSERT_TRUE(chat.send("gg").result);
  EXPECT_EQ(chat.sleeps(), (Ms{200, 40, 200, 100, 40, 40, 16, 24, 16, 200, 100, 180}));
  const Texts reports = chat.reports();
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ((Texts{reports[1], reports[2], reports[3]}), (Texts{"00:29", "00:", "00:28"}));
}

} // namespace
} // namespace qnvx::input
