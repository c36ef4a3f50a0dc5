#include <numbers>

#include <gtest/gtest.h>

#include "platform/window_region.h"

namespace qnvx::platform {
namespace {

long area(const std::vector<Rect>& rects) {
  long total = 0;
  for (const Rect& r : rects)
    total += long(r.width) * r.height;
  return total;
}

bool covers(const std::vector<Rect>& rects, int x, int y) {
  for (const Rect& r : rects)
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  return false;
}

// The ball's circle, an off-centre ellipse, rounded boxes with a radius that is zero,
// ordinary, or larger than half the box, and empty shapes.
TEST(WindowRegion, ShapesBecomeBandsOfWholePixels) {
  using S = WindowRegion::Shape;
  struct Case {
    const char* name;
    WindowRegion region;
    double expected_area;
    std::vector<std::pair<int, int>> inside, outside;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {"ball circle",
       {S::ellipse, {0, 0, 72, 72}, 0},
       pi * 36 * 36,
       {{36, 36}, {0, 36}, {71, 36}, {36, 0}},
       {{0, 0}, {71, 71}, {5, 5}, {72, 36}}},
      {"circle below the top",
       {S::ellipse, {0, 4, 72, 72}, 0},
       pi * 36 * 36,
       {{36, 4}, {36, 75}},
       {{36, 3}, {36, 76}}},
      {"square corners", {S::rounded, {0, 0, 73, 41}, 0}, 73 * 41, {{0, 0}, {72, 40}}, {{73, 0}}},
      {"rounded",
       {S::rounded, {0, 0, 100, 60}, 10},
       100 * 60 - (4 - pi) * 100,
       {{50, 0}, {0, 30}, {10, 10}},
       {{0, 0}, {99, 59}, {1, 1}}},
      {"radius beyond half", {S::rounded, {0, 0, 40, 40}, 100}, pi * 20 * 20, {{20, 20}}, {{0, 0}}},
      {"none", {S::none, {0, 0, 50, 50}, 0}, 0, {}, {{25, 25}}},
      {"zero size", {S::ellipse, {0, 0, 0, 0}, 0}, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rects = region_rects(c.region);
    EXPECT_NEAR(double(area(rects)), c.expected_area, c.expected_area * 0.02 + 1);
    for (auto [x, y] : c.inside)
      EXPECT_TRUE(covers(rects, x, y)) << x << "," << y;
    for (auto [x, y] : c.outside)
      EXPECT_FALSE(covers(rects, x, y)) << x << "," << y;
    for (std::size_t i = 1; i < rects.size(); ++i)
      EXPECT_EQ(rects[i].y, rects[i - 1].y + rects[i - 1].height) << "bands follow each other";
  }
}

TEST(WindowRegion, ACircleIsSymmetricAndKeepsFewBands) {
  const auto rects = region_rects({WindowRegion::Shape::ellipse, {0, 0, 108, 108}, 0});
  for (const Rect& r : rects)
    EXPECT_EQ(r.x, 108 - (r.x + r.width));
  EXPECT_LT(rects.size(), 108u);
}

} // namespace
} // namespace qnvx::platform
