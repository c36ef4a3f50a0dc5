#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "platform/headless_shell.h"
#include "shell/window_geometry.h"

namespace qnvx::shell {
namespace {

using platform::HeadlessShell;
using platform::Monitor;
using platform::Point;
using platform::Rect;
using platform::Unit;

Monitor monitor(Rect area, bool primary = true, double scale = 1.0) {
  Monitor m;
  m.area = m.work_area = area;
  m.scale = scale;
  m.primary = primary;
  return m;
}

Point logical(double x, double y) {
  return {x, y, Unit::logical};
}

// A window at a physical place, shown or hidden.
void add_window(HeadlessShell& shell, std::string label, Rect at, bool visible = true) {
  platform::WindowSpec spec;
  spec.label = std::move(label);
  spec.visible = visible;
  ASSERT_TRUE(shell.create_window(spec));
  ASSERT_TRUE(shell.move(spec.label, {double(at.x), double(at.y), Unit::physical}));
  ASSERT_TRUE(shell.resize(spec.label, {double(at.width), double(at.height), Unit::physical}));
}

class WindowGeometry : public ::testing::Test {
protected:
  void SetUp() override { fake.screens.set({monitor({0, 0, 1920, 1080})}); }

  testing::FakePlatform fake;
  HeadlessShell shell{{}};
};

// The ball's clamp: up to 8 pixels may leave each edge, a side below 1 counts as 1, and a
// screen too small for the side puts the window at the top-left margin.
TEST_F(WindowGeometry, TheBallStaysWithinEightPixelsOfTheVirtualScreen) {
  struct Case {
    std::int32_t x, y, size;
    Point kept;
  };
  const Case cases[] = {
      {5000, 5000, 72, {1856, 1016}}, {-5000, -5000, 72, {-8, -8}},
      {100, 200, 72, {100, 200}},     {5000, 5000, 0, {1927, 1087}},
      {5000, 5000, -3, {1927, 1087}}, {-32000, -32000, 400, {-8, -8}},
      {1900, 500, 2000, {-8, -8}}, // larger than the screen: the top-left margin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " side " +
                 std::to_string(c.size));
    EXPECT_EQ(clamp_to_virtual_screen(c.x, c.y, c.size), c.kept);
  }
  fake.screens.set({});
  EXPECT_EQ(clamp_to_virtual_screen(-32000, 7, 72), (Point{-32000, 7})) << "no screen, no clamp";
}

// A second monitor left of the primary one makes the virtual screen start at a negative x.
TEST_F(WindowGeometry, TheWholeWindowStaysOnTheScreenOrAlignsLeftAndTop) {
  fake.screens.set(
      {monitor({0, 0, 1920, 1080}), monitor({-1280, 0, 1280, 1024}, /*primary=*/false)});
  add_window(shell, "meter", {0, 0, 344, 220});
  struct Case {
    const char* name;
    double x, y, w, h;
    Point kept;
  };
  const Case cases[] = {
      {"on the left monitor", -500, 100, 344, 220, logical(-500, 100)},
      {"beyond the left monitor", -2000, -50, 344, 220, logical(-1280, 0)},
      {"beyond the right edge", 1800, 1000, 344, 220, logical(1576, 860)},
      {"wider and taller than the screen", 300, 300, 4000, 2000, logical(-1280, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clamp_to_screen(shell, c.x, c.y, c.w, c.h), c.kept);
  }
  fake.screens.set({});
  EXPECT_EQ(clamp_to_screen(shell, -9000, 9000, 344, 220), logical(-9000, 9000));
}

TEST_F(WindowGeometry, TheScaleComesFromTheMeterThenTheMainWindowAndIsAtLeastAHalf) {
  HeadlessShell none({}, 2.0);
  EXPECT_EQ(meter_scale_factor(none), 1.0);
  add_window(none, "main", {0, 0, 100, 100});
  EXPECT_EQ(meter_scale_factor(none), 2.0);
  HeadlessShell tiny({}, 0.3);
  add_window(tiny, "meter", {0, 0, 100, 100});
  EXPECT_EQ(meter_scale_factor(tiny), 0.5);
  EXPECT_EQ(window_scale(tiny, "meter"), 0.5);
  EXPECT_EQ(window_scale(tiny, "nowhere"), 1.0);
}

// Right of the meter, else left, else below, else above, else on the meter's own corner.
TEST_F(WindowGeometry, AWindowDocksBesideTheMeterWithoutCoveringIt) {
  struct Case {
    const char* name;
    Rect meter;
    Point docked;
  };
  const Case cases[] = {
      {"room on the right", {100, 100, 344, 220}, logical(454, 100)},
      {"the meter at the right edge", {1576, 100, 344, 220}, logical(1266, 100)},
      {"the meter as wide as the screen", {0, 100, 1920, 220}, logical(0, 330)},
      {"as wide and at the bottom", {0, 860, 1920, 220}, logical(0, 650)},
      {"no room anywhere", {0, 50, 1920, 1000}, logical(0, 50)},
      {"the meter half off the screen", {-100, -100, 1920, 1000}, logical(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessShell one({});
    add_window(one, "meter", c.meter, /*visible=*/false);
    EXPECT_EQ(place_beside_meter(one, 300, 200), c.docked);
  }
  EXPECT_EQ(place_beside_meter(shell, 300, 200), kFallbackOverlayPosition) << "no meter";
  add_window(shell, "meter", {100, 100, 344, 220});
  fake.screens.set({});
  EXPECT_EQ(place_beside_meter(shell, 300, 200), kFallbackOverlayPosition) << "no screen";
}

TEST_F(WindowGeometry, TheGapBesideTheMeterScalesWithIt) {
  HeadlessShell scaled({}, 1.25);
  add_window(scaled, "meter", {100, 100, 430, 275});
  const Point docked = place_beside_meter(scaled, 300, 200);
  EXPECT_NEAR(docked.x * 1.25 - (100 + 430), 13, 1e-9) << "round(12.5) physical pixels";
  EXPECT_NEAR(docked.y * 1.25, 100, 1e-9);
}

TEST_F(WindowGeometry, EachKindHasItsDefaultPosition) {
  add_window(shell, "meter", {100, 100, 344, 220}, /*visible=*/false);
  EXPECT_EQ(default_overlay_position(shell, "meter", 344, 220), logical(788, 430))
      << "centred on the primary monitor";
  EXPECT_EQ(default_overlay_position(shell, "buff", 300, 200), logical(454, 100));
  EXPECT_EQ(default_overlay_position(shell, "sense-buff", 300, 200), logical(454, 100));
  EXPECT_EQ(default_overlay_position(shell, "sense-cd", 300, 200), logical(454, 310))
      << "10 below where its own size docks";
  EXPECT_EQ(default_overlay_position(shell, "skill", 300, 200), kFallbackOverlayPosition)
      << "the skill window docks only beside a visible meter";
  ASSERT_TRUE(shell.show("meter"));
  EXPECT_EQ(default_overlay_position(shell, "skill", 300, 200), logical(454, 100));
  for (const char* kind : {"pvp", "history", "aether", "highlight", "target", "pvp-history", ""})
    EXPECT_EQ(default_overlay_position(shell, kind, 300, 200), kFallbackOverlayPosition) << kind;

  fake.screens.set({monitor({0, 0, 1920, 1080}, /*primary=*/false)});
  EXPECT_EQ(default_overlay_position(shell, "meter", 344, 220), kFallbackOverlayPosition)
      << "no primary monitor";
}

TEST_F(WindowGeometry, TheSkillWindowFitsThePrimaryMonitorButNeverBelowAThousandByFourSixty) {
  struct Case {
    Rect primary;
    double scale;
    LogicalSize32 fitted;
  };
  const Case cases[] = {
      {{0, 0, 1280, 720}, 1.0, {1240, 620}}, // maxH 640: the height stays
      {{0, 0, 800, 600}, 1.0, {1000, 520}},
      {{0, 0, 1920, 1080}, 1.5, {1240, 620}}, // 1280 × 720 logical
      {{0, 0, 2560, 1440}, 1.0, {1420, 620}},
      {{0, 0, 0, 1080}, 1.0, {1420, 620}}, // no usable size: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.primary.width) + "x" + std::to_string(c.primary.height));
    fake.screens.set({monitor(c.primary, true, c.scale)});
    EXPECT_EQ(fit_skill_window(1420, 620), c.fitted);
  }
  fake.screens.set({});
  EXPECT_EQ(fit_skill_window(1420, 620), (LogicalSize32{1420, 620}));
}

TEST_F(WindowGeometry, TheSkillWindowOverlapsOnlyAVisibleMeterWithSomeArea) {
  add_window(shell, "meter", {100, 100, 344, 220});
  EXPECT_FALSE(skill_overlaps_meter(shell)) << "no skill window";
  add_window(shell, "meter-skill", {400, 300, 500, 400});
  EXPECT_TRUE(skill_overlaps_meter(shell));
  ASSERT_TRUE(shell.move("meter-skill", {444, 100, Unit::physical}));
  EXPECT_FALSE(skill_overlaps_meter(shell)) << "touching edges";
  ASSERT_TRUE(shell.move("meter-skill", {443, 319, Unit::physical}));
  EXPECT_TRUE(skill_overlaps_meter(shell));
  ASSERT_TRUE(shell.hide("meter"));
  EXPECT_FALSE(skill_overlaps_meter(shell)) << "a hidden meter";
}

TEST(RoundToI32, RoundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(round_to_i32(12.5), 13);
  EXPECT_EQ(round_to_i32(-12.5), -13);
  EXPECT_EQ(round_to_i32(1e12), 2147483647);
  EXPECT_EQ(round_to_i32(-1e12), -2147483648);
  EXPECT_EQ(round_to_i32(std::nan("")), 0);
}

} // namespace
} // namespace qnvx::shell
