#include <functional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_scene.h"
#include "input/chat_flags.h"
#include "input/hotkeys.h"
#include "input/key_engine.h"
#include "shell_scene.h"
#include "wait_until.h"

namespace qnvx::input {
namespace {

using testing::EngineScene;
using Events = EngineScene::Events;

constexpr std::uint8_t kAlt = 0x12, kCtrl = 0x11, kShift = 0x10;

std::uint64_t word(std::uint64_t code, std::uint64_t flags) {
  return code | flags | kHotkeyValid;
}

TEST(HotkeyTable, ATextPacksToItsKeyAndModifiersOrToNothing) {
  struct Case {
    const char* text;
    std::uint64_t packed;
  };
  const Case cases[] = {
      {"F10", word(0x79, kHotkeyBare)},
      {"Ctrl+Alt+Z", word(0x5A, kHotkeyCtrl | kHotkeyAlt)},
      {"shift + alt + h", word(0x48, kHotkeyShift | kHotkeyAlt)},
      {" xbutton1 ", word(256, kHotkeyBare)},
      {"LButton", word(260, kHotkeyBare)},
      {"Alt+Home", 0}, // a key without a virtual-key code of the held-key test
      {"Alt+Nope", 0},
      {"Ctrl+Alt", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pack_hotkey_text(c.text), c.packed) << c.text;
}

TEST(HotkeyTable, AnApplyFillsTheEightSlotsAndTheChatSlotOnlyWhileChatIsOn) {
  testing::FakePlatform fake;
  const base::HotkeyBindings bindings = base::default_hotkey_bindings();
  apply_hotkey_table(bindings, "Alt+S", false);
  EXPECT_EQ(HOTKEY_SLOTS[kToggleSlot], word(0x79, kHotkeyBare));
  EXPECT_EQ(HOTKEY_SLOTS[kEmergencySlot], word(0x7B, kHotkeyCtrl | kHotkeyAlt));
  EXPECT_EQ(HOTKEY_SLOTS[kPvpModeSlot], word(0x50, kHotkeyCtrl | kHotkeyAlt));
  EXPECT_EQ(HOTKEY_SLOTS[kChatSlot], 0u);
  apply_hotkey_table(bindings, "Alt+S", true);
  EXPECT_EQ(HOTKEY_SLOTS[kChatSlot], word(0x53, kHotkeyAlt));
}

TEST(HotkeyTable, RepairReplacesWhatNeverFiresByTheDefault) {
  struct Case {
    const char* text;
    const char* repaired;
  };
  const Case cases[] = {
      {"Alt+Nope", "Alt+L"},    {"Alt+Home", "Alt+L"}, // valid text, but it packs to nothing
      {"LButton", "Alt+L"},     {"", "Alt+L"},
      {"XButton2", "XButton2"}, {"ctrl+shift+k", "ctrl+shift+k"},
  };
  for (const Case& c : cases) {
    base::HotkeyBindings bindings = base::default_hotkey_bindings();
    bindings.meterLock = c.text;
    base::HotkeyBindings expected = base::default_hotkey_bindings();
    expected.meterLock = c.repaired;
    EXPECT_EQ(repair_hotkey_bindings(bindings), expected) << c.text;
  }
  const base::HotkeyBindings broken{"?", "?", "?", "?", "?", "?"};
  EXPECT_EQ(repair_hotkey_bindings(broken), base::default_hotkey_bindings());
}

// The engine running on a whitelist of H, F10, Z, V, Enter and Control (a normal press of one
// starts its repeat: "current-key"), with debug mode on so that a hit shows in the log, and
// the bindings changed as `bind` changes them.
void run_engine(EngineScene& scene, const std::function<void(base::HotkeyBindings&)>& bind = {}) {
  scene.debug_mode();
  base::HotkeyBindings bindings = base::default_hotkey_bindings();
  if (bind) bind(bindings);
  app::change_settings([&](base::AppConfig& c) {
    c.hotkey_bindings = bindings;
    base::Profile& p = base::active_profile(c);
    p.backend = "vendor";
    p.keys = {{.key = "H"}, {.key = "F10"},   {.key = "Z"},
              {.key = "V"}, {.key = "Enter"}, {.key = "Control"}};
  });
  reapply_hotkeys();
  engine_start();
  (void)scene.events();
  (void)scene.log.read();
}

std::string current(std::string_view key) {
  return "current-key \"" + std::string(key) + "\"";
}
const std::string kSpray = R"(active-kind "spray")";
KeyHookEvent press(std::string_view key) {
  return {*parse_key_name(key), false, 0};
}
KeyHookEvent release(std::string_view key) {
  return {*parse_key_name(key), true, 0};
}

struct DispatchCase {
  const char* what;
  std::vector<std::uint8_t> held; // the modifiers physically down
  std::function<void(EngineScene&)> dispatch;
  Events events;
  const char* line = nullptr; // a debug line it writes
  std::function<void(base::HotkeyBindings&)> bind = {};
};

TEST(HotkeyDispatch, AnEventFiresTheSlotItMatchesExactlyOrReachesTheEngine) {
  const auto key = [](KeyHookEvent event) {
    return [event](EngineScene& scene) { dispatch_key_hotkeys(event, scene.shell); };
  };
  const auto button = [](std::string name, bool pressed) {
    return [=](EngineScene& scene) { dispatch_mouse_hotkeys(name, pressed, scene.shell); };
  };
  const DispatchCase cases[] = {
      {"Ctrl+Alt+H is a press of H", {kAlt, kCtrl}, key(press("H")), {current("H"), kSpray}},
      {"Shift+Alt+H is a press of H", {kAlt, kShift}, key(press("H")), {current("H"), kSpray}},
      {"Shift+F10 is a press of F10", {kShift}, key(press("F10")), {current("F10"), kSpray}},
      {"a bare F10 stops the engine",
       {},
       key(press("F10")),
       {current(""), R"(phase-changed "stopping")"},
       "[HOTKEY] toggle 命中 key=F10 phys(alt,ctrl,shift)=(false,false,false)\n"},
      {"the summon key with other modifiers says so and is a press",
       {kCtrl},
       key(press("Z")),
       {current("Z"), kSpray},
       "[HOTKEY] summon 未命中 key=Z 修饰键不符(alt=false,ctrl=true,shift=false) → "
       "按普通按键处理\n"},
      {"Alt+L locks the meter",
       {kAlt},
       key(press("L")),
       {R"(meter-hotkey-lock "")"},
       "[HOTKEY] meter-lock 命中 key=L \n"},
      {"a release is the engine's whatever the slots",
       {kAlt},
       [](EngineScene& scene) {
         scene.engine().pressing.set("H");
         scene.current_key().set("H");
         dispatch_key_hotkeys(release("H"), scene.shell);
       },
       {current("")}},
      {"an XButton1 hotkey fires on its press",
       {},
       button("XButton1", true),
       {R"(meter-hotkey-lock "")"},
       "[HOTKEY] meter-lock 命中(鼠标) XButton1\n",
       [](base::HotkeyBindings& b) { b.meterLock = "XButton1"; }},
      {"and its release reaches the engine",
       {},
       [](EngineScene& scene) {
         scene.engine().pressing.set("XButton1");
         scene.current_key().set("XButton1");
         dispatch_mouse_hotkeys("XButton1", false, scene.shell);
       },
       {current("")},
       "[MOUSE] XButton1 up\n",
       [](base::HotkeyBindings& b) { b.meterLock = "XButton1"; }},
      {"a button no slot names is a press for the engine",
       {},
       button("MButton", true),
       {},
       "[MOUSE] MButton down\n"},
      {"XButton2 as the PvP-mode hotkey switches the meter's PvP view",
       {},
       button("XButton2", true),
       {R"(meter-pvp-mode "toggle")"},
       "[HOTKEY] pvp-mode 命中(鼠标) XButton2\n",
       [](base::HotkeyBindings& b) { b.pvpMode = "XButton2"; }},
      {"Ctrl+Alt+P switches it from the keyboard",
       {kCtrl, kAlt},
       key(press("P")),
       {R"(meter-pvp-mode "toggle")"},
       "[PVP] 热键切换界面（数据生成常开，不受影响）\n"},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    EngineScene scene;
    run_engine(scene, c.bind);
    for (std::uint8_t modifier : c.held)
      scene.fake.key_state.set_down(modifier, true);
    c.dispatch(scene);
    EXPECT_EQ(scene.events(), c.events);
    if (c.line) {
      const std::string lines = scene.log.read();
      EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    }
  }
}

// The window hotkeys post their toggles to the event channel, whose worker shows or hides the
// window on the main loop.
TEST(HotkeyDispatch, AltHWithAltAloneTogglesTheMeterWindowAndCtrlAltZTheMainWindow) {
  testing::ShellScene scene;
  scene.open("meter", 0, 0, 100, 100, false);
  scene.open("main", 0, 0, 100, 100, false);
  const auto shown = [&](std::string_view label) {
    return scene.shell.is_visible(label).value_or(false);
  };
  scene.fake.key_state.set_down(kAlt, true);
  scene.fake.key_state.set_down(kCtrl, true);
  dispatch_key_hotkeys(press("H"), scene.shell);
  (void)scene.events(); // every job posted so far has run
  EXPECT_FALSE(shown("meter")) << "not with Ctrl held as well";
  dispatch_key_hotkeys(press("Z"), scene.shell);
  EXPECT_TRUE(testing::wait_until([&] { return shown("main"); }));
  scene.fake.key_state.set_down(kCtrl, false);
  dispatch_key_hotkeys(press("H"), scene.shell);
  EXPECT_TRUE(testing::wait_until([&] { return shown("meter"); }));
  dispatch_key_hotkeys(press("H"), scene.shell);
  EXPECT_TRUE(testing::wait_until([&] { return !shown("meter"); }));
}

TEST(HotkeyDispatch, WhileChatTypesItsKeysReachNeitherTheHotkeysNorTheEngine) {
  EngineScene scene;
  run_engine(scene, [](base::HotkeyBindings& b) { b.meterLock = "Ctrl+V"; });
  CHAT_SENDING = true;
  scene.fake.key_state.set_down(kCtrl, true);
  scene.engine().pressing.set("V");
  scene.current_key().set("V");
  for (std::string_view k : {"Control", "V", "Enter"}) {
    dispatch_key_hotkeys(press(k), scene.shell);
    dispatch_key_hotkeys(release(k), scene.shell);
  }
  EXPECT_EQ(scene.events(), Events{}) << "neither the lock nor V's release";
  dispatch_key_hotkeys(press("H"), scene.shell);
  const std::string lines = scene.log.read();
  EXPECT_EQ(lines.find("key=V"), std::string::npos) << lines;
  EXPECT_NE(lines.find("喊话窗占用中 → 不启动连发（key=H）"), std::string::npos)
      << "other keys still reach the engine: " << lines;
  CHAT_SENDING = false;
}

TEST(HotkeyDispatch, TheChatHotkeyFiresOnlyWhileTheChatBarIsOn) {
  EngineScene scene;
  run_engine(scene);
  app::change_settings([](base::AppConfig& c) { c.chat_bar_enabled = false; });
  reapply_hotkeys();
  scene.fake.key_state.set_down(kAlt, true);
  dispatch_key_hotkeys(press("S"), scene.shell);
  EXPECT_EQ(scene.log.read().find("[HOTKEY] chat"), std::string::npos);
  app::change_settings([](base::AppConfig& c) { c.chat_bar_enabled = true; });
  reapply_hotkeys();
  dispatch_key_hotkeys(press("S"), scene.shell);
  EXPECT_NE(
      scene.log.read().find("[HOTKEY] chat 命中 key=S phys(alt,ctrl,shift)=(true,false,false)"),
      std::string::npos);
}

base::SkillSequenceConfig sequence_on(std::string trigger) {
  base::SkillSequenceConfig sequence;
  sequence.enabled = true;
  sequence.triggerKey = std::move(trigger);
  return sequence;
}

TEST(ShouldSwallowKey, OnlyARunningTriggerThatIsNoBareHotkeyIsWithheld) {
  EngineScene scene;
  base::SkillSequenceConfig disabled = sequence_on("E");
  disabled.enabled = false;
  scene.give_keys({sequence_on("Q"), sequence_on("F10"), sequence_on("XButton2"), disabled});
  for (const char* name : {"Q", "XButton2", "F10", "E", "W"})
    EXPECT_FALSE(should_swallow_key(name)) << name << " while idle";
  engine_start();
  struct Case {
    const char* name;
    bool swallowed;
  };
  for (Case c : {Case{"Q", true}, Case{"XButton2", true}, Case{"F10", false}, Case{"E", false},
                 Case{"W", false}, Case{"xbutton2", false}})
    EXPECT_EQ(should_swallow_key(c.name), c.swallowed) << c.name;

  // While another thread changes the settings the answer is false at once.
  std::shared_mutex& settings = app::app_state().config_mutex;
  std::unique_lock writing(settings);
  bool answer = true;
  std::jthread([&] { answer = should_swallow_key("Q"); }).join();
  EXPECT_FALSE(answer);
}

} // namespace
} // namespace qnvx::input
