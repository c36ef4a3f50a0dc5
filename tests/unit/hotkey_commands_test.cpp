#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "input/hotkeys.h"
#include "key_tool_scene.h"
#include "log_tail.h"

namespace qnvx::input {
namespace {

using testing::KeyToolScene;
using Json = nlohmann::ordered_json;
using Names = std::vector<std::string>;

std::array<std::uint64_t, kHotkeySlotCount> live_table() {
  std::array<std::uint64_t, kHotkeySlotCount> words{};
  for (std::size_t slot = 0; slot < kHotkeySlotCount; ++slot)
    words[slot] = HOTKEY_SLOTS[slot].load();
  return words;
}

// F5 whitelisted, F6 an enabled trigger and F7 a disabled one, the chat bar on with Alt+S.
void bind_keys(KeyToolScene& scene) {
  scene.change_settings([&](base::AppConfig& c) {
    c.profiles[0].keys = {{.key = "F5"}};
    c.profiles[0].sequences = {testing::one_step_sequence("F6"),
                               testing::one_step_sequence("F7", false)};
    c.chat_bar_enabled = true;
    c.chat_hotkey = "Alt+S";
  });
  reapply_hotkeys();
}

TEST(HotkeyCommands, ABindingThatCouldNeverWorkIsRefusedByTheFirstRuleItBreaks) {
  KeyToolScene scene;
  bind_keys(scene);
  const auto bad = KeyToolScene::refusal("err.hk_bad");
  const auto left = KeyToolScene::refusal("err.hk_left_btn");
  const auto enter = KeyToolScene::refusal("err.hk_enter");
  struct Case {
    std::uint64_t slot;
    const char* key;
    std::string reply;
  };
  const Case cases[] = {
      {9, "F9", bad},
      {8, "Ctrl+LButton", bad},
      {0, "Ctrl+LButton", left},
      {0, " lbutton ", left},
      {0, "A+LButton", left}, // the left button goes first, before the parts are read
      {0, "Ctrl+Alt", bad},
      {0, "Alt+RButton", bad},
      {0, "rbutton", bad},
      {0, "Nope", bad},
      {0, "", bad},
      // Keys the hotkey table cannot hold: no virtual-key code of the held-key test.
      {0, "LeftArrow", bad},
      {0, "Insert", bad},
      {0, "Ctrl+Delete", bad},
      {0, "Kp1", bad},
      {0, "[", bad},
      // The emergency stop, which the keyboard hook takes with or without Shift.
      {0, "Ctrl+Alt+F12", bad},
      {0, "alt+shift+ctrl+F12", bad},
      // Parts before the key that are no modifiers, which the readers would pass over.
      {0, "A+F1", bad},
      {0, "<b>+F1", bad},
      {0, "Win+F1", bad},
      {0, "Ctrl++F1", bad},
      {0, "Ctrl+Alt+Z",
       KeyToolScene::refusal("err.hk_dup_slot", {{"k", "Ctrl+Alt+Z"}, {"name", "呼出面板"}})},
      {7, " alt + h ",
       KeyToolScene::refusal("err.hk_dup_slot", {{"k", "alt + h"}, {"name", "水表显隐"}})},
      {0, "alt+s",
       KeyToolScene::refusal("err.hk_dup_slot", {{"k", "alt+s"}, {"name", "快捷喊话"}})},
      {0, "f5", KeyToolScene::refusal("err.hk_vs_key", {{"k", "f5"}, {"key", "F5"}})},
      {0, "F6", KeyToolScene::refusal("err.hk_vs_seq", {{"k", "F6"}, {"key", "F6"}})},
      {0, "Enter", enter},
      {0, "Ctrl+Enter", enter},
      {0, "Return", enter},
      {5, "F9", bad},
  };
  const base::AppConfig before = scene.settings();
  const auto table = live_table();
  for (const Case& c : cases) {
    const std::uint64_t generation = app::app_state().config_generation;
    EXPECT_EQ(scene.reply("set_hotkey", {{"slot", c.slot}, {"key", c.key}}), c.reply) << c.key;
    // Only the slot's own check comes before the write lock.
    EXPECT_EQ(app::app_state().config_generation, generation + (c.slot < 8 ? 1 : 0)) << c.key;
  }
  EXPECT_EQ(scene.settings(), before);
  EXPECT_EQ(live_table(), table);
  EXPECT_EQ(scene.stored(), nullptr);
  EXPECT_EQ(scene.event_names(), Names{});
}

TEST(HotkeyCommands, WhatTheRulesLeaveFreeIsStoredTrimmed) {
  KeyToolScene scene;
  bind_keys(scene);
  struct Case {
    std::uint64_t slot;
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      {0, " Ctrl+F5 ", "Ctrl+F5"}, // a whitelisted key with a modifier
      {0, "F7", "F7"},             // a disabled sequence's trigger
      {2, "RButton", "RButton"},
      {3, "Win", "Win"},               // the key Meta
      {1, "Ctrl+Alt+Z", "Ctrl+Alt+Z"}, // its own binding
      {4, "shift + ctrl + k", "shift + ctrl + k"},
      {6, "Alt+Q", "Alt+Q"}, // the chat slot
  };
  for (const Case& c : cases)
    EXPECT_EQ(scene.reply("set_hotkey", {{"slot", c.slot}, {"key", c.key}}), "null") << c.key;
  const base::AppConfig config = scene.settings();
  EXPECT_EQ(config.hotkey_bindings, (base::HotkeyBindings{"F7", "Ctrl+Alt+Z", "RButton", "Win",
                                                          "shift + ctrl + k", "Ctrl+Alt+P"}));
  EXPECT_EQ(config.chat_hotkey, "Alt+Q");
  EXPECT_EQ(scene.stored()["hotkey_bindings"]["meterLock"], "shift + ctrl + k");
  EXPECT_EQ(scene.event_names(), Names(std::size(cases), "config-changed"));

  // The chat hotkey clashes only while the chat bar is on.
  EXPECT_EQ(scene.reply("set_hotkey", {{"slot", 0}, {"key", "Alt+Q"}}),
            KeyToolScene::refusal("err.hk_dup_slot", {{"k", "Alt+Q"}, {"name", "快捷喊话"}}));
  scene.change_settings([](base::AppConfig& c) { c.chat_bar_enabled = false; });
  EXPECT_EQ(scene.reply("set_hotkey", {{"slot", 0}, {"key", "Alt+Q"}}), "null");
}

TEST(HotkeyCommands, ANewBindingIsLiveAtOnceAndLogged) {
  KeyToolScene scene;
  base::DEBUG_MODE = true;
  testing::LogTail log = testing::LogTail::beside_executable(scene.fake);
  ASSERT_EQ(scene.reply("set_hotkey", {{"slot", kPvpModeSlot}, {"key", " F8 "}}), "null");
  EXPECT_EQ(HOTKEY_SLOTS[kPvpModeSlot].load(), pack_hotkey_text("F8"));
  EXPECT_NE(log.read().find("[HOTKEY] user set slot=7 key=F8\n"), std::string::npos);
  (void)scene.event_names();

  dispatch_key_hotkeys({.key = *parse_key_name("F8")}, scene.shell);
  ASSERT_EQ(scene.events.size(), 1u);
  EXPECT_EQ(scene.events[0].name, "meter-pvp-mode");
  EXPECT_EQ(scene.events[0].payload, R"("toggle")");
}

TEST(HotkeyCommands, ResetRestoresEveryBindingWithPvpModeAndChat) {
  KeyToolScene scene;
  base::DEBUG_MODE = true;
  testing::LogTail log = testing::LogTail::beside_executable(scene.fake);
  scene.change_settings([](base::AppConfig& c) {
    c.hotkey_bindings = {"F1", "F2", "F3", "F4", "F6", "F7"};
    c.chat_hotkey = "F8";
  });
  reapply_hotkeys();
  ASSERT_EQ(scene.reply("reset_hotkeys"), "null");
  const base::AppConfig config = scene.settings();
  EXPECT_EQ(config.hotkey_bindings, base::default_hotkey_bindings());
  EXPECT_EQ(config.hotkey_bindings.pvpMode, "Ctrl+Alt+P");
  EXPECT_EQ(config.chat_hotkey, "Alt+S");
  EXPECT_EQ(scene.stored()["chat_hotkey"], "Alt+S");
  EXPECT_EQ(HOTKEY_SLOTS[kToggleSlot].load(), pack_hotkey_text("F10"));
  EXPECT_EQ(HOTKEY_SLOTS[kChatSlot].load(), pack_hotkey_text("Alt+S"));
  EXPECT_NE(log.read().find("[HOTKEY] user reset all to defaults\n"), std::string::npos);
  EXPECT_EQ(scene.event_names(), Names{"config-changed"});
}

TEST(HotkeyCommands, TheBindingsAreReadWithTheirDefaults) {
  KeyToolScene scene;
  scene.change_settings(
      [](base::AppConfig& c) { c.hotkey_bindings = {"F1", "F2", "F3", "F4", "F6", "F7"}; });
  EXPECT_EQ(scene.reply("get_hotkey_bindings"),
            R"({"toggle":"F1","summon":"F2","meterOverlay":"F3","meterReset":"F4",)"
            R"("meterLock":"F6","defaults":{"toggle":"F10","summon":"Ctrl+Alt+Z",)"
            R"("meterOverlay":"Alt+H","meterReset":"Alt+R","meterLock":"Alt+L"}})");
  EXPECT_EQ(scene.event_names(), Names{});
}

TEST(HotkeyCommands, AFailedSaveKeepsTheTextButNotTheLiveTable) {
  KeyToolScene scene;
  const auto table = live_table();
  scene.block_saves();
  std::string answer = scene.reply("set_hotkey", {{"slot", 0}, {"key", "F9"}});
  EXPECT_TRUE(answer.starts_with("error: ") && answer.size() > 7) << answer;
  EXPECT_EQ(scene.settings().hotkey_bindings.toggle, "F9");
  EXPECT_EQ(live_table(), table) << "the old binding stays live";

  scene.change_settings([](base::AppConfig& c) { c.chat_hotkey = "F11"; });
  answer = scene.reply("reset_hotkeys");
  EXPECT_TRUE(answer.starts_with("error: ") && answer.size() > 7) << answer;
  EXPECT_EQ(scene.settings().chat_hotkey, "Alt+S");
  EXPECT_EQ(live_table(), table);
  EXPECT_EQ(scene.event_names(), Names{});
  scene.unblock_saves();
}

} // namespace
} // namespace qnvx::input
