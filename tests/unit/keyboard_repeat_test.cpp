#include <vector>

#include <gtest/gtest.h>

#include "engine_scene.h"
#include "input/input_workers.h"
#include "platform/fake/fake_keyboard_repeat.h"

namespace qnvx::input {
namespace {

using platform::KeyboardRepeatSettings;

TEST(SystemKeyRepeat, OnTakesTheShortestDelayAndOffTheDefaultOneBothAtTheFastestSpeed) {
  testing::FakePlatform fake;
  platform::FakeKeyboardRepeat repeat;
  set_system_key_repeat(true);
  set_system_key_repeat(false);
  set_system_key_repeat(false);
  EXPECT_EQ(repeat.applied(), (std::vector<KeyboardRepeatSettings>{{0, 31}, {1, 31}, {1, 31}}));
}

TEST(SystemKeyRepeat, ThePageCommandSetsItAndRepliesNull) {
  testing::EngineScene scene;
  platform::FakeKeyboardRepeat repeat;
  for (const bool enabled : {false, true}) {
    const auto reply = testing::run_command("set_sys_repeat", {{"enabled", enabled}}, scene.shell);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, web_host::ReplyValue(web_host::Json()));
  }
  EXPECT_FALSE(testing::run_command("set_sys_repeat", {{"enabled", "yes"}}, scene.shell));
  EXPECT_EQ(repeat.applied(), (std::vector<KeyboardRepeatSettings>{{1, 31}, {0, 31}}));
}

// The desktop's own repeat is never touched by the program on Linux; in debug mode the one
// line says so.
TEST(SystemKeyRepeat, OnLinuxNothingIsChangedAndTheDebugLogSaysSo) {
  testing::EngineScene scene;
  scene.debug_mode();
  const Status applied = platform::system_keyboard_repeat().apply({0, 31});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "the desktop's keyboard repeat is left as it is on Linux");
  ASSERT_EQ(&platform::keyboard_repeat(), &platform::system_keyboard_repeat());
  set_system_key_repeat(true);
  EXPECT_EQ(testing::count_occurrences(scene.log.read(),
                                       "[SYS-REPEAT] delay=0 speed=31 not applied: the desktop's "
                                       "keyboard repeat is left as it is on Linux"),
            1u);
}

} // namespace
} // namespace qnvx::input
