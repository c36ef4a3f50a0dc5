#include <algorithm>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/low_level_hooks.h"
#include "platform/win32/send_input.h"
#include "wait_until.h"

namespace qnvx::platform {
namespace {

TEST(SendInputRecord, CarriesAKeyEventFieldForField) {
  const INPUT input = input_of(KeyboardInput{.virtual_key = 0,
                                             .scan_code = 0x1D,
                                             .flags = kKeyScanCode | kKeyExtended | kKeyUp,
                                             .time = 77,
                                             .extra_info = 0x1234});
  ASSERT_EQ(input.type, static_cast<DWORD>(INPUT_KEYBOARD));
  EXPECT_EQ(input.ki.wVk, 0);
  EXPECT_EQ(input.ki.wScan, 0x1D);
  EXPECT_EQ(input.ki.dwFlags,
            static_cast<DWORD>(KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP));
  EXPECT_EQ(input.ki.time, 77u);
  EXPECT_EQ(input.ki.dwExtraInfo, 0x1234u);
}

TEST(SendInputRecord, CarriesASideButtonWithTheProgramsMarker) {
  const INPUT input = input_of(MouseInput{
      .dx = -5, .dy = 9, .mouse_data = 2, .flags = kMouseSideDown, .extra_info = kInjectedMarker});
  ASSERT_EQ(input.type, static_cast<DWORD>(INPUT_MOUSE));
  EXPECT_EQ(input.mi.dx, -5);
  EXPECT_EQ(input.mi.dy, 9);
  EXPECT_EQ(input.mi.mouseData, 2u);
  EXPECT_EQ(input.mi.dwFlags, static_cast<DWORD>(MOUSEEVENTF_XDOWN));
  EXPECT_EQ(input.mi.time, 0u);
  EXPECT_EQ(input.mi.dwExtraInfo, kInjectedMarker);
}

TEST(KeyHookRecord, NamesTheMessageTheKeyAndWhetherAProgramMadeIt) {
  struct Case {
    WPARAM message;
    DWORD flags;
    KeyHookRecord expected;
  };
  const Case cases[] = {
      {WM_KEYDOWN, 0, {0x41, KeyMessage::key_down, false}},
      {WM_KEYUP, LLKHF_UP, {0x41, KeyMessage::key_up, false}},
      {WM_SYSKEYDOWN, LLKHF_ALTDOWN, {0x41, KeyMessage::sys_key_down, false}},
      {WM_SYSKEYUP, LLKHF_UP | LLKHF_ALTDOWN, {0x41, KeyMessage::sys_key_up, false}},
      {WM_KEYDOWN, LLKHF_INJECTED, {0x41, KeyMessage::key_down, true}},
      {WM_KEYDOWN, LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, {0x41, KeyMessage::key_down, true}},
      {WM_CHAR, 0, {0x41, KeyMessage::other, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    KBDLLHOOKSTRUCT event{};
    event.vkCode = 0x41;
    event.scanCode = 0x1E;
    event.flags = c.flags;
    EXPECT_EQ(key_hook_record(c.message, event), c.expected);
  }
}

TEST(MouseHookRecord, NamesTheMessageAndKeepsTheDataAndTheInjectorsWord) {
  struct Case {
    WPARAM message;
    DWORD mouse_data;
    DWORD flags;
    ULONG_PTR extra;
    MouseHookRecord expected;
  };
  constexpr DWORD kSecondSide = 2 << 16;
  const Case cases[] = {
      {WM_LBUTTONDOWN, 0, 0, 0, {MouseMessage::left_down, 0, false, 0}},
      {WM_LBUTTONUP, 0, 0, 0, {MouseMessage::left_up, 0, false, 0}},
      {WM_RBUTTONDOWN, 0, 0, 0, {MouseMessage::right_down, 0, false, 0}},
      {WM_RBUTTONUP, 0, 0, 0, {MouseMessage::right_up, 0, false, 0}},
      {WM_MBUTTONDOWN, 0, 0, 0, {MouseMessage::middle_down, 0, false, 0}},
      {WM_MBUTTONUP, 0, 0, 0, {MouseMessage::middle_up, 0, false, 0}},
      {WM_XBUTTONDOWN, kSecondSide, 0, 0, {MouseMessage::x_down, kSecondSide, false, 0}},
      {WM_XBUTTONUP, kSecondSide, 0, 0, {MouseMessage::x_up, kSecondSide, false, 0}},
      {WM_LBUTTONDBLCLK, 0, 0, 0, {MouseMessage::double_click, 0, false, 0}},
      {WM_XBUTTONDBLCLK, kSecondSide, 0, 0, {MouseMessage::double_click, kSecondSide, false, 0}},
      {WM_MOUSEWHEEL, 120 << 16, 0, 0, {MouseMessage::wheel, 120 << 16, false, 0}},
      {WM_MOUSEHWHEEL, 120 << 16, 0, 0, {MouseMessage::wheel, 120 << 16, false, 0}},
      {WM_MOUSEMOVE, 0, 0, 0, {MouseMessage::move, 0, false, 0}},
      {WM_XBUTTONDOWN,
       1 << 16,
       LLMHF_INJECTED,
       kInjectedMarker,
       {MouseMessage::x_down, 1 << 16, true, kInjectedMarker}},
      {WM_LBUTTONDOWN, 0, LLMHF_INJECTED, 7, {MouseMessage::left_down, 0, true, 7}},
      // Made by a program of lower integrity: both flags.
      {WM_LBUTTONUP,
       0,
       LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED,
       0,
       {MouseMessage::left_up, 0, true, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    MSLLHOOKSTRUCT event{};
    event.pt = {100, 200};
    event.mouseData = c.mouse_data;
    event.flags = c.flags;
    event.dwExtraInfo = c.extra;
    EXPECT_EQ(mouse_hook_record(c.message, event), c.expected);
  }
}

// What the procedures under test were given, and what they answer.
thread_local std::vector<KeyHookRecord> keys_seen;
thread_local std::vector<MouseHookRecord> mice_seen;
thread_local HookAnswer answer = HookAnswer::pass;
HookAnswer record_key(const KeyHookRecord& record) {
  keys_seen.push_back(record);
  return answer;
}
HookAnswer record_mouse(const MouseHookRecord& record) {
  mice_seen.push_back(record);
  return answer;
}

TEST(HookDecision, OnlyAnActionTheProcedureSwallowsIsWithheld) {
  KBDLLHOOKSTRUCT key{};
  key.vkCode = VK_F12;
  MSLLHOOKSTRUCT mouse{};
  mouse.flags = LLMHF_INJECTED;
  mouse.dwExtraInfo = kInjectedMarker;
  for (HookAnswer given : {HookAnswer::pass, HookAnswer::swallow}) {
    SCOPED_TRACE(static_cast<int>(given));
    keys_seen.clear();
    mice_seen.clear();
    answer = given;
    const bool withheld = given == HookAnswer::swallow;
    EXPECT_EQ(swallows_key(HC_ACTION, WM_KEYDOWN, key, record_key), withheld);
    EXPECT_EQ(swallows_mouse(HC_ACTION, WM_RBUTTONDOWN, mouse, record_mouse), withheld);
    EXPECT_EQ(keys_seen, (std::vector<KeyHookRecord>{{VK_F12, KeyMessage::key_down, false}}));
    EXPECT_EQ(mice_seen,
              (std::vector<MouseHookRecord>{{MouseMessage::right_down, 0, true, kInjectedMarker}}));
  }
}

TEST(HookDecision, AnotherHookCodePassesWithoutAskingTheProcedure) {
  answer = HookAnswer::swallow;
  keys_seen.clear();
  mice_seen.clear();
  const KBDLLHOOKSTRUCT key{};
  const MSLLHOOKSTRUCT mouse{};
  constexpr int kNoRemove = 3; // HC_NOREMOVE
  EXPECT_FALSE(swallows_key(kNoRemove, WM_KEYDOWN, key, record_key));
  EXPECT_FALSE(swallows_mouse(kNoRemove, WM_LBUTTONDOWN, mouse, record_mouse));
  EXPECT_FALSE(swallows_key(-1, WM_KEYDOWN, key, record_key));
  EXPECT_TRUE(keys_seen.empty());
  EXPECT_TRUE(mice_seen.empty());
}

HookAnswer pass_key(const KeyHookRecord&) {
  return HookAnswer::pass;
}
HookAnswer pass_mouse(const MouseHookRecord&) {
  return HookAnswer::pass;
}

// The hooks are installed for real, and their loops end at the stop.
TEST(LowLevelHooks, RunUntilTheirStopAndThenReturnSuccess) {
  LowLevelHooks hooks;
  Status keyboard;
  Status mouse;
  Stop stop;
  {
    std::jthread keyboard_thread(
        [&] { keyboard = hooks.run_keyboard_hook(pass_key, nullptr, stop); });
    std::jthread mouse_thread([&] { mouse = hooks.run_mouse_hook(pass_mouse, nullptr, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hooks.renew_swallowing();
    stop.request_stop();
  }
  EXPECT_TRUE(keyboard) << keyboard.error();
  EXPECT_TRUE(mouse) << mouse.error();
}

TEST(LowLevelHooks, AStopRequestedBeforehandEndsTheLoopAtOnce) {
  LowLevelHooks hooks;
  Stop stop;
  stop.request_stop();
  auto ran = hooks.run_keyboard_hook(pass_key, nullptr, stop);
  EXPECT_TRUE(ran) << ran.error();
}

// Seen by the hooks' own threads.
std::mutex seen_mutex;
std::vector<KeyHookRecord> hooked_keys;
std::vector<MouseHookRecord> hooked_mice;
HookAnswer hook_key(const KeyHookRecord& record) {
  std::scoped_lock lock(seen_mutex);
  hooked_keys.push_back(record);
  return HookAnswer::pass;
}
HookAnswer hook_mouse(const MouseHookRecord& record) {
  std::scoped_lock lock(seen_mutex);
  hooked_mice.push_back(record);
  return HookAnswer::pass;
}

template <class Record> std::size_t count_seen(const std::vector<Record>& seen) {
  std::scoped_lock lock(seen_mutex);
  return seen.size();
}

TEST(LowLevelHooks, SeeTheProgramsOwnInjectedEventsAsInjected) {
  LowLevelHooks hooks;
  SendInputKeyOutput output;
  Stop stop;
  std::jthread keyboard([&] { (void)hooks.run_keyboard_hook(hook_key, nullptr, stop); });
  std::jthread mouse([&] { (void)hooks.run_mouse_hook(hook_mouse, nullptr, stop); });
  // The hooks say nothing when they are in place: events are sent until both have seen one.
  // Only keys without a use and moves by nothing are sent, should the desktop be a real one.
  ASSERT_TRUE(testing::wait_until([&] {
    (void)output.send(MouseInput{.flags = kMouseMove});
    (void)output.send(KeyboardInput{.virtual_key = VK_F14});
    (void)output.send(KeyboardInput{.virtual_key = VK_F14, .flags = kKeyUp});
    return count_seen(hooked_keys) > 0 && count_seen(hooked_mice) > 0;
  }));
  {
    std::scoped_lock lock(seen_mutex);
    hooked_keys.clear();
    hooked_mice.clear();
  }
  for (const InputRecord& record : std::initializer_list<InputRecord>{
           KeyboardInput{.virtual_key = VK_F13},
           KeyboardInput{.virtual_key = VK_F13, .flags = kKeyUp},
           MouseInput{.flags = kMouseMove, .extra_info = kInjectedMarker}}) {
    auto sent = output.send(record);
    EXPECT_TRUE(sent) << sent.error();
  }
  ASSERT_TRUE(testing::wait_until([&] {
    std::scoped_lock lock(seen_mutex);
    return std::ranges::count(hooked_keys, VK_F13, &KeyHookRecord::virtual_key) == 2 &&
           std::ranges::count(hooked_mice, kInjectedMarker, &MouseHookRecord::extra_info) == 1;
  }));
  stop.request_stop();
  std::scoped_lock lock(seen_mutex);
  // Late ones of the warm-up.
  std::erase(hooked_keys, KeyHookRecord{VK_F14, KeyMessage::key_down, true});
  std::erase(hooked_keys, KeyHookRecord{VK_F14, KeyMessage::key_up, true});
  EXPECT_EQ(hooked_keys, (std::vector<KeyHookRecord>{{VK_F13, KeyMessage::key_down, true},
                                                     {VK_F13, KeyMessage::key_up, true}}));
  std::erase(hooked_mice, MouseHookRecord{MouseMessage::move, 0, true, 0});
  EXPECT_EQ(hooked_mice,
            (std::vector<MouseHookRecord>{{MouseMessage::move, 0, true, kInjectedMarker}}));
}

} // namespace
} // namespace qnvx::platform
