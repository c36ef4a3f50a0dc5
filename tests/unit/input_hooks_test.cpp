#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine_scene.h"
#include "input/emergency_stop.h"
#include "input/hotkeys.h"
#include "input/input_hooks.h"
#include "input/key_engine.h"
#include "input/key_output.h"
#include "platform/thread.h"
#include "wait_until.h"

namespace qnvx::input {
namespace {

using namespace std::chrono_literals;
using platform::HookAnswer;
using platform::KeyHookRecord;
using platform::KeyMessage;
using platform::MouseHookRecord;
using platform::MouseMessage;
using testing::EngineScene;
using Posted = std::vector<std::string>;

constexpr HookAnswer kPass = HookAnswer::pass;
constexpr HookAnswer kSwallow = HookAnswer::swallow;

base::SkillSequenceConfig sequence_on(std::string trigger) {
  base::SkillSequenceConfig sequence;
  sequence.enabled = true;
  sequence.triggerKey = std::move(trigger);
  sequence.steps = {{"1", 100, base::SeqStepAction::tap}};
  return sequence;
}

// The engine with the hooks installed on the fake, posting to a channel of the test's own
// instead of the dispatch thread, so that a test reads what they posted.
struct HookScene {
  EngineScene scene;
  HookChannel channel;

  HookScene() {
    HOOK_EVENTS = &channel;
    start_input_hooks();
    EXPECT_TRUE(hooks().wait_until_hooked());
  }
  ~HookScene() {
    stop_input_hooks();
    HOOK_EVENTS = nullptr;
    MOUSE_PHYS_BUTTONS = 0;
  }
  HookScene(const HookScene&) = delete;
  HookScene& operator=(const HookScene&) = delete;

  platform::FakeInputHooks& hooks() { return scene.fake.input_hooks; }
  // Running, with the triggers Q, XButton2 and F10 (also the toggle hotkey).
  void run_engine() {
    scene.give_keys({sequence_on("Q"), sequence_on("XButton2"), sequence_on("F10")});
    engine_start();
  }
  // What the hooks posted since the last look: "Q down", "LButton up" ...
  Posted posted() {
    Posted out;
    while (auto event = channel.try_pop()) {
      if (const auto* key = std::get_if<KeyHookEvent>(&*event))
        out.push_back(key_name_of(key->key) + (key->released ? " up" : " down"));
      else if (const auto* mouse = std::get_if<MouseHookEvent>(&*event))
        out.push_back(mouse->button + (mouse->pressed ? " down" : " up"));
    }
    return out;
  }
};

KeyHookRecord key(std::uint32_t virtual_key, KeyMessage message, bool injected = false) {
  return {virtual_key, message, injected};
}
MouseHookRecord mouse(MouseMessage message, std::uint32_t side = 0, bool injected = false,
                      std::uintptr_t extra_info = 0) {
  return {message, side << 16, injected, extra_info};
}

// One event fed to the hooks: its answer and what it posted.
struct Step {
  std::variant<KeyHookRecord, MouseHookRecord> record;
  HookAnswer answer;
  Posted posted;
};

struct HookCase {
  const char* what;
  std::vector<Step> steps;
  std::optional<std::uint16_t> held = std::nullopt; // a PHYS_HELD bit set at the start
  std::function<void(HookScene&)> check_after = {};
};

TEST(InputHooks, TheProceduresClassifyPostAndAnswerAtOnce) {
  const HookCase cases[] = {
      {"a key injected by any program passes unposted",
       {{key(0x51, KeyMessage::key_down, true), kPass, {}},
        {key(0x51, KeyMessage::key_up, true), kPass, {}}}},
      {"left and right Ctrl are both Control",
       {{key(0xA2, KeyMessage::key_down), kPass, {"Control down"}},
        {key(0xA3, KeyMessage::sys_key_up), kPass, {"Control up"}}}},
      {"a code outside the table passes unposted; a message of no key transition posts nothing",
       {{key(0xFF, KeyMessage::key_down), kPass, {}},
        {key(0x51, KeyMessage::other), kSwallow, {}}}},
      {"a running trigger is swallowed, and posted all the same",
       {{key(0x51, KeyMessage::key_down), kSwallow, {"Q down"}},
        {key(0x51, KeyMessage::key_up), kSwallow, {"Q up"}},
        {key(0x57, KeyMessage::key_down), kPass, {"W down"}}}},
      {"a trigger that is a bare hotkey key always passes",
       {{key(0x79, KeyMessage::key_down), kPass, {"F10 down"}}}},
      {"a held trigger passes, and its release ends the mark",
       {{key(0x51, KeyMessage::key_down), kPass, {"Q down"}},
        {key(0x51, KeyMessage::key_up), kPass, {"Q up"}},
        {key(0x51, KeyMessage::key_down), kSwallow, {"Q down"}}},
       0x51,
       [](HookScene&) { EXPECT_FALSE(is_held(PHYS_HELD, 0x51)); }},
      {"a click the program injected passes unseen",
       {{mouse(MouseMessage::left_down, 0, true, platform::kInjectedMarker), kPass, {}},
        {mouse(MouseMessage::x_down, 2, true, platform::kInjectedMarker), kPass, {}}},
       std::nullopt,
       [](HookScene&) { EXPECT_EQ(MOUSE_PHYS_BUTTONS, 0); }},
      {"a click another program injected is posted but is no physical press",
       {{mouse(MouseMessage::left_down, 0, true, 0x1234), kPass, {"LButton down"}}},
       std::nullopt,
       [](HookScene&) { EXPECT_EQ(MOUSE_PHYS_BUTTONS, 0); }},
      {"a physical press is noted until its release",
       {{mouse(MouseMessage::right_down), kPass, {"RButton down"}}},
       std::nullopt,
       [](HookScene& h) {
         EXPECT_EQ(MOUSE_PHYS_BUTTONS, 2);
         EXPECT_EQ(h.hooks().feed(mouse(MouseMessage::right_up)), kPass);
         EXPECT_EQ(MOUSE_PHYS_BUTTONS, 0);
       }},
      {"the side button's number names it; a trigger button is swallowed both ways",
       {{mouse(MouseMessage::x_down, 1), kPass, {"XButton1 down"}},
        {mouse(MouseMessage::x_down, 2), kSwallow, {"XButton2 down"}},
        {mouse(MouseMessage::x_up, 2), kSwallow, {"XButton2 up"}}}},
      {"a held trigger button passes up to its release, which ends the mark",
       {{mouse(MouseMessage::x_down, 2), kPass, {"XButton2 down"}},
        {mouse(MouseMessage::x_up, 2), kPass, {"XButton2 up"}},
        {mouse(MouseMessage::x_down, 2), kSwallow, {"XButton2 down"}}},
       257},
      {"wheel turns, double clicks and moves pass unposted",
       {{mouse(MouseMessage::wheel, 0xFF88), kPass, {}},
        {mouse(MouseMessage::double_click, 1), kPass, {}},
        {mouse(MouseMessage::move), kPass, {}}}},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.what);
    HookScene h;
    h.run_engine();
    if (c.held) mark_held(PHYS_HELD, *c.held);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      EXPECT_EQ(std::visit([&](const auto& r) { return h.hooks().feed(r); }, step.record),
                step.answer);
      EXPECT_EQ(h.posted(), step.posted);
    }
    if (c.check_after) c.check_after(h);
  }
}

TEST(InputHooks, NothingIsSwallowedUnlessTheEngineRuns) {
  HookScene h;
  h.scene.give_keys({sequence_on("Q")});
  EXPECT_EQ(h.hooks().feed(key(0x51, KeyMessage::key_down)), kPass);
  EXPECT_EQ(h.posted(), Posted{"Q down"});
  EXPECT_TRUE(h.hooks().swallowed_keys().empty());
}

// The keys a hook that cannot withhold one event takes hold of: the rule's triggers as the
// hook's codes (both Shift keys for "Shift"), never a bare hotkey key or a held trigger, and
// each change of phase, settings or mark asks the hooks to read them again.
TEST(InputHooks, WhatIsTakenHoldOfFollowsThePhaseTheSettingsAndTheMarks) {
  HookScene h;
  std::size_t renewals = h.hooks().renewals();
  const auto renewed = [&] {
    const bool more = h.hooks().renewals() > renewals;
    renewals = h.hooks().renewals();
    return more;
  };
  h.scene.give_keys({sequence_on("Q"), sequence_on("Shift"), sequence_on("F10"),
                     sequence_on("XButton1"), sequence_on("q")});
  EXPECT_TRUE(renewed()) << "by the settings change";
  engine_start();
  EXPECT_TRUE(renewed());
  using Keys = std::vector<std::uint32_t>;
  using Buttons = std::vector<platform::MouseButton>;
  EXPECT_EQ(h.hooks().swallowed_keys(), (Keys{0x51, 0xA0, 0xA1}));
  EXPECT_EQ(h.hooks().swallowed_buttons(), Buttons{platform::MouseButton::x1});

  mark_held(PHYS_HELD, 0x51);
  EXPECT_EQ(h.hooks().swallowed_keys(), (Keys{0xA0, 0xA1}));
  EXPECT_EQ(h.hooks().feed(key(0x51, KeyMessage::key_up)), kPass);
  EXPECT_TRUE(renewed()) << "by the release that ends the mark";
  EXPECT_EQ(h.hooks().swallowed_keys(), (Keys{0x51, 0xA0, 0xA1}));

  h.scene.change_profile([](base::Profile& p) { p.sequences[0].enabled = false; });
  EXPECT_TRUE(renewed());
  EXPECT_EQ(h.hooks().swallowed_keys(), (Keys{0xA0, 0xA1}));
  base::HotkeyBindings bindings = base::default_hotkey_bindings();
  bindings.toggle = "XButton1";
  apply_hotkey_table(bindings, "", false);
  EXPECT_TRUE(renewed());
  EXPECT_EQ(h.hooks().swallowed_buttons(), Buttons{});
  EXPECT_EQ(h.hooks().swallowed_keys(), (Keys{0xA0, 0xA1, 0x79}));

  engine_stop(h.scene.shell, true);
  EXPECT_TRUE(renewed());
  EXPECT_EQ(h.hooks().swallowed_keys(), Keys{});
}

TEST(InputHooks, AHookThatCannotBeInstalledSaysSoEverywhereAndTheProgramRunsOn) {
  EngineScene scene;
  scene.fake.input_hooks.fail_installs_with("no X display to watch input on");
  ::testing::internal::CaptureStderr();
  start_input_hooks();
  stop_input_hooks(); // both threads have ended by themselves
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string keyboard = "[DPSQuenvar] 低级键盘钩子安装失败";
  const std::string mouse = "[DPSQuenvar] 低级鼠标钩子安装失败（侧键不可用）";
  EXPECT_NE(err.find(keyboard + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find(mouse + "\n"), std::string::npos) << err;
  const std::string log = scene.log.read();
  const std::string crash = testing::read_file(scene.fake.paths.exe.parent_path() / "crash.log");
  for (const std::string& line : {keyboard, mouse}) {
    const std::string with_reason = line + " (no X display to watch input on)";
    EXPECT_NE(log.find(with_reason), std::string::npos) << "with debug mode off: " << log;
    EXPECT_NE(crash.find(with_reason + "\n"), std::string::npos) << crash;
  }
}

// A key state that fails as the system would inside a hook.
class FailingKeyState final : public platform::KeyState {
public:
  bool is_down(std::uint8_t) const override { throw std::runtime_error("key state unreadable"); }
};

TEST(InputHooks, AFailureInsideTheKeyboardProcedureLetsTheEventPass) {
  EngineScene scene;
  FailingKeyState failing;
  const platform::Services previous = platform::install({.key_state = &failing});
  EXPECT_EQ(keyboard_hook_proc(key(0x7B, KeyMessage::key_down)), kPass);
  platform::install(previous);
  EXPECT_NE(testing::read_file(scene.fake.paths.exe.parent_path() / "crash.log")
                .find("[HOOK] hook_proc panicked -> event passed through\n"),
            std::string::npos);
}

// The emergency stop on the manual clock: F12 pressed with Ctrl and Alt held.
struct EmergencyScene {
  HookScene hooks;
  EngineScene& scene = hooks.scene;
  const std::string killer = platform::system_thread_name("emergency-killer");

  EmergencyScene() {
    scene.fake.key_state.set_down(0x11, true);
    scene.fake.key_state.set_down(0x12, true);
    hooks.run_engine();
  }
  ~EmergencyScene() {
    EXPECT_TRUE(testing::wait_for_threads_named(killer, 0));
    EXPECT_TRUE(testing::wait_for_threads_named("key-release", 0));
    EMERGENCY_ARMED = false;
  }
  HookAnswer press_f12() { return hooks.hooks().feed(key(0x7B, KeyMessage::sys_key_down)); }
  std::string crash_log() const {
    return testing::read_file(scene.fake.paths.exe.parent_path() / "crash.log");
  }
};

const std::string kArming =
    "[EMERGENCY] Ctrl+Alt+F12 pressed -> arming emergency kill (grace 800ms then terminate)\n";
const std::string kGraceful =
    "[EMERGENCY] graceful stop succeeded within 800ms, process kept alive\n";
const std::string kFailed =
    "[EMERGENCY] graceful stop FAILED (still stuck) -> TerminateProcess(42)\n";

TEST(EmergencyStop, ArmsOnceAndAnIdleEngineKeepsTheProcessAndRearms) {
  EmergencyScene e;
  e.scene.current_key().set("Q");
  EXPECT_EQ(e.press_f12(), kPass);
  EXPECT_EQ(e.press_f12(), kPass) << "a second press while armed is an ordinary key";
  EXPECT_EQ(e.hooks.posted(), (Posted{"F12 down", "F12 down"}));
  EXPECT_TRUE(EMERGENCY_ARMED);
  ASSERT_TRUE(e.scene.run_until([] { return !EMERGENCY_ARMED; }));
  EXPECT_EQ(e.scene.engine().phase, EnginePhase::idle);
  EXPECT_EQ(e.scene.current_key().get(), std::nullopt);
  EXPECT_EQ(e.scene.fake.clock.monotonic_ms(), 50u) << "idle at the first look";
  EXPECT_EQ(e.crash_log(), kArming + kGraceful);
  EXPECT_TRUE(e.scene.fake.process_terminator.codes().empty());

  // Shift held as well arms all the same, now that the first stop has disarmed.
  e.scene.fake.key_state.set_down(0x10, true);
  engine_start();
  EXPECT_EQ(e.press_f12(), kPass);
  ASSERT_TRUE(e.scene.run_until([] { return !EMERGENCY_ARMED; }));
  EXPECT_EQ(e.crash_log(), kArming + kGraceful + kArming + kGraceful);
}

TEST(EmergencyStop, F12WithoutBothCtrlAndAltIsAnOrdinaryKey) {
  EmergencyScene e;
  e.scene.fake.key_state.set_down(0x12, false);
  EXPECT_EQ(e.press_f12(), kPass);
  EXPECT_FALSE(EMERGENCY_ARMED);
  EXPECT_EQ(e.scene.engine().phase, EnginePhase::running);
}

TEST(EmergencyStop, AnEngineKeptRunningEndsTheProcessWith42AfterTheGraceAndTheRelease) {
  EmergencyScene e;
  send_key("Q", true, false);
  std::vector<testing::SentKey> sent_at_end;
  e.scene.fake.process_terminator.when_terminating([&] { sent_at_end = e.scene.output.sent(); });
  const std::size_t sleeps = e.scene.fake.clock.sleeps().size();
  EXPECT_EQ(e.press_f12(), kPass);
  // Something puts the engine back to running as soon as the killer has stopped it.
  ASSERT_TRUE(e.scene.fake.clock.wait_for_sleeps(sleeps + 1));
  e.scene.engine().phase = EnginePhase::running;
  // To the end of the grace; the killer then lets go of the held key, on a thread of its own.
  ASSERT_TRUE(e.scene.run_to(800));
  ASSERT_TRUE(testing::wait_until([&] { return e.scene.output.sent().size() == 2; }));
  ASSERT_TRUE(e.scene.run_until([&] { return !e.scene.fake.process_terminator.codes().empty(); }));
  EXPECT_EQ(e.scene.fake.process_terminator.codes(), std::vector<int>{42});
  EXPECT_LE(e.scene.fake.clock.monotonic_ms(), 810u) << "no longer than the release took";
  EXPECT_EQ(e.crash_log(), kArming + kFailed);
  ASSERT_EQ(sent_at_end.size(), 2u) << "the held key was let go of before the end";
  EXPECT_EQ(sent_at_end[1].key, "Q");
  EXPECT_FALSE(sent_at_end[1].down);
}

// A key output that takes no event until the test lets it.
class StuckKeyOutput final : public platform::KeyOutput {
public:
  Status send(const platform::InputRecord&) override {
    std::unique_lock lock(mutex_);
    stuck_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return {};
  }
  bool wait_until_stuck() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return stuck_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stuck_ = false;
  bool released_ = false;
};

TEST(EmergencyStop, AStuckReleaseDelaysTheEndByAtMost100Ms) {
  EmergencyScene e;
  send_key("Q", true, false);
  StuckKeyOutput stuck;
  const platform::Services previous = platform::install({.key_output = &stuck});
  const std::size_t sleeps = e.scene.fake.clock.sleeps().size();
  EXPECT_EQ(e.press_f12(), kPass);
  ASSERT_TRUE(e.scene.fake.clock.wait_for_sleeps(sleeps + 1));
  e.scene.engine().phase = EnginePhase::running;
  ASSERT_TRUE(e.scene.run_until([&] { return !e.scene.fake.process_terminator.codes().empty(); }));
  EXPECT_TRUE(stuck.wait_until_stuck()) << "the release was under way";
  EXPECT_EQ(e.scene.fake.clock.monotonic_ms(), 900u);
  EXPECT_EQ(e.scene.fake.process_terminator.codes(), std::vector<int>{42});
  stuck.release();
  ASSERT_TRUE(testing::wait_for_threads_named("key-release", 0));
  platform::install(previous);
}

} // namespace
} // namespace qnvx::input
