#include <gtest/gtest.h>

#include "fake_platform.h"
#include "platform/headless_shell.h"
#include "platform/thread.h"
#include "shell/window_placement.h"

namespace qnvx::shell {
namespace {

using platform::Rect;
using platform::WindowRegion;

TEST(BallCircle, IsTheLargestCircleCentredInTheWindow) {
  struct Case {
    int width, height;
    Rect bounds;
  };
  const Case cases[] = {{72, 72, {0, 0, 72, 72}},
                        {72, 80, {0, 4, 72, 72}},
                        {81, 72, {4, 0, 72, 72}},
                        {0, 0, {0, 0, 1, 1}},
                        {-5, 10, {0, 4, 1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(ball_circle(c.width, c.height),
              (WindowRegion{WindowRegion::Shape::ellipse, c.bounds, 0}));
  }
}

// A shell with the ball window.
class BallRegionLater : public ::testing::Test {
protected:
  void SetUp() override {
    platform::WindowSpec ball;
    ball.label = "ball";
    ASSERT_TRUE(shell.create_window(ball));
  }

  testing::FakePlatform fake;
  platform::HeadlessShell shell{{}};
};

// The window system takes its time to report the new size, so the circle is cut 400 ms
// after the resize was asked for.
TEST_F(BallRegionLater, WaitsThenSizesTheBallAndCutsItsCircle) {
  auto later = platform::spawn_thread(
      "ball-region", [&](std::stop_token stop) { ball_region_later(shell, 108, stop); });
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
  EXPECT_EQ(shell.calls().size(), 1u) << "nothing before the wait is over";
  ASSERT_TRUE(fake.clock.run_to_next_wake());
  later.join();
  EXPECT_EQ(fake.clock.sleeps(),
            (std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(400)}));
  std::vector<std::string> seen;
  for (auto& c : shell.calls())
    seen.push_back(c.op + " " + c.detail);
  EXPECT_EQ(seen, (std::vector<std::string>{"create ", "resize 108x108 physical",
                                            "set_region ellipse (0,0 108x108)"}));

  platform::HeadlessShell empty({});
  later = platform::spawn_thread(
      "ball-region", [&](std::stop_token stop) { ball_region_later(empty, 108, stop); });
  ASSERT_TRUE(fake.clock.run_to_next_wake());
  later.join();
  EXPECT_TRUE(empty.calls().empty()) << "no ball, nothing to do";
}

TEST_F(BallRegionLater, AStopDuringTheWaitLeavesTheShellAlone) {
  auto later = platform::spawn_thread(
      "ball-region", [&](std::stop_token stop) { ball_region_later(shell, 108, stop); });
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
  later.request_stop();
  later.join();
  EXPECT_EQ(shell.calls().size(), 1u) << "only the window's creation";
}

TEST(MainSizeUnsuppress, SizesAreRememberedAgainAfterOneAndAHalfSeconds) {
  testing::FakePlatform fake;
  MAIN_SIZE_SAVE_SUPPRESSED = true;
  auto later = platform::spawn_thread("main-unsuppress",
                                      [](std::stop_token stop) { main_size_unsuppress(stop); });
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
  EXPECT_TRUE(MAIN_SIZE_SAVE_SUPPRESSED);
  fake.clock.advance(std::chrono::milliseconds(1499));
  EXPECT_TRUE(MAIN_SIZE_SAVE_SUPPRESSED);
  fake.clock.advance(std::chrono::milliseconds(1));
  later.join();
  EXPECT_FALSE(MAIN_SIZE_SAVE_SUPPRESSED);
}

} // namespace
} // namespace qnvx::shell
