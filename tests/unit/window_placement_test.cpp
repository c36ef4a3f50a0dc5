#include <gtest/gtest.h>

#include "platform/headless_shell.h"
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

TEST(BallRegionLater, SizesTheBallThenCutsItsCircle) {
  platform::HeadlessShell shell({});
  platform::WindowSpec ball;
  ball.label = "ball";
  ASSERT_TRUE(shell.create_window(ball));
  ball_region_later(shell, 108);
  std::vector<std::string> seen;
  for (auto& c : shell.calls())
    seen.push_back(c.op + " " + c.detail);
  EXPECT_EQ(seen, (std::vector<std::string>{"create ", "resize 108x108 physical",
                                            "set_region ellipse (0,0 108x108)"}));

  platform::HeadlessShell empty({});
  ball_region_later(empty, 108);
  EXPECT_TRUE(empty.calls().empty()) << "no ball, nothing to do";
}

} // namespace
} // namespace qnvx::shell
