#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "input/front_heartbeat.h"
#include "platform/thread.h"
#include "shell/front_watchdog.h"
#include "shell_scene.h"

namespace qnvx::shell {
namespace {

using namespace std::chrono_literals;

// The watchdog's own thread on the manual clock, watching a visible main window of a headless
// shell; each pass is one move of the clock.
struct FrontWatchdog : ::testing::Test {
  void SetUp() override {
    input::reset_front_heartbeat();
    scene.open("main", 10, 10, 1030, 620);
    thread = platform::spawn_thread("front-watchdog", run_front_watchdog);
    ASSERT_TRUE(scene.fake.clock.wait_for_sleeps(1));
  }
  void TearDown() override {
    thread = {};
    input::reset_front_heartbeat();
  }

  // One pass after `by`; back once the pass is done and the reload it asked for performed.
  void pass(std::chrono::nanoseconds by = 1s) {
    const std::size_t asleep = scene.fake.clock.sleeps().size();
    scene.fake.clock.advance(by);
    ASSERT_TRUE(scene.fake.clock.wait_for_sleeps(asleep + 1));
    (void)scene.events();
  }
  // Passes until `second` of the watchdog's life, one a second.
  void run_to(int second) {
    while (seconds() < second)
      pass();
  }
  int seconds() const { return static_cast<int>(scene.fake.clock.monotonic() / 1s); }
  int reloads() {
    int n = 0;
    for (const auto& call : scene.shell.calls())
      n += call.label == "main" && call.op == "reload";
    return n;
  }
  static std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }
  static std::string reload_line(std::string_view age, int attempt) {
    return fmt::format("[FRONT-WATCH] 主界面 {}ms 无心跳（第 {} 次）→ 下发 reload\n", age, attempt);
  }
  static constexpr std::string_view kLimitLine =
      "[FRONT-WATCH] 自愈已达上限 3 次仍无心跳，停止重载（界面需人工重启）\n";

  testing::ShellScene scene;
  platform::StoppableThread thread; // after the scene: it ends first
};

TEST_F(FrontWatchdog, APageThatNeverPollsIsReloadedThriceTenSecondsApartThenGivenUp) {
  run_to(19);
  EXPECT_EQ(reloads(), 0) << "the start delay";
  run_to(20);
  EXPECT_EQ(reloads(), 1);
  run_to(29);
  EXPECT_EQ(reloads(), 1);
  run_to(30);
  EXPECT_EQ(reloads(), 2) << "exactly 10 s after the first";
  run_to(40);
  EXPECT_EQ(reloads(), 3);
  run_to(70);
  EXPECT_EQ(reloads(), 3);
  std::string lines = scene.log.read();
  for (int attempt : {1, 2, 3})
    EXPECT_EQ(count(lines, reload_line("999999", attempt)), 1u) << attempt << lines;
  EXPECT_EQ(count(lines, kLimitLine), 1u) << lines;
  EXPECT_NE(lines.find("[FRONT-WATCH] reload() 已下发\n"), std::string::npos);

  // One call re-arms it: a reload again once the heartbeat is 12 s old, and the limit again.
  ASSERT_EQ(scene.reply("get_snapshot").substr(0, 1), "{");
  run_to(81);
  EXPECT_EQ(reloads(), 3);
  run_to(82);
  EXPECT_EQ(reloads(), 4) << "an age of exactly 12 s";
  run_to(103);
  EXPECT_EQ(reloads(), 6);
  lines = scene.log.read();
  EXPECT_EQ(count(lines, reload_line("12000", 1)), 1u) << lines;
  EXPECT_EQ(count(lines, kLimitLine), 1u) << lines;
}

TEST_F(FrontWatchdog, APagePollingOnceASecondIsNeverReloaded) {
  while (seconds() < 60) {
    ASSERT_EQ(scene.reply("get_snapshot").substr(0, 1), "{");
    pass();
  }
  EXPECT_EQ(reloads(), 0);
  EXPECT_EQ(scene.log.read().find("[FRONT-WATCH]"), std::string::npos);
}

TEST_F(FrontWatchdog, AHiddenOrMinimisedWindowIsNeverReloadedAndHasGraceWhenBack) {
  ASSERT_TRUE(scene.shell.set_minimized("main", true));
  run_to(40);
  ASSERT_TRUE(scene.shell.set_minimized("main", false));
  ASSERT_TRUE(scene.shell.hide("main"));
  run_to(60);
  EXPECT_EQ(reloads(), 0);
  ASSERT_TRUE(scene.shell.show("main"));
  run_to(71);
  EXPECT_EQ(reloads(), 0) << "12 s of grace once it is back";
  run_to(72);
  EXPECT_EQ(reloads(), 1);
}

TEST_F(FrontWatchdog, AFrozenProcessGetsGraceInsteadOfAReload) {
  run_to(20);
  ASSERT_EQ(reloads(), 1);
  pass(6s); // at 26 s
  run_to(37);
  EXPECT_EQ(reloads(), 1) << "12 s of grace";
  run_to(38);
  EXPECT_EQ(reloads(), 2);
  std::string lines = scene.log.read();
  EXPECT_EQ(count(lines, "[FRONT-WATCH] 检测到进程级卡顿 6000ms（非界面故障），跳过本轮判定\n"), 1u)
      << lines;
  EXPECT_EQ(count(lines, reload_line("999999", 1)), 2u) << "the stall reset the attempts";

  // A gap of exactly 5 s is an ordinary pass; at most five stall lines in the thread's life.
  pass(5s);
  EXPECT_EQ(scene.log.read().find("卡顿"), std::string::npos);
  for (int stall = 0; stall < 6; ++stall)
    pass(7s);
  EXPECT_EQ(count(scene.log.read(), "[FRONT-WATCH] 检测到进程级卡顿 7000ms"), 4u);
  EXPECT_EQ(reloads(), 2);
}

} // namespace
} // namespace qnvx::shell
