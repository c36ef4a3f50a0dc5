#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings_files.h"
#include "app/startup.h"
#include "base/debug_log.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "log_tail.h"
#include "platform/headless_shell.h"
#include "sense/sense_settings.h"
#include "shell/window_shapes.h"

namespace qnvx::shell {
namespace {

using platform::HeadlessShell;
using platform::Rect;
using platform::Unit;
using platform::WindowRegion;

WindowRegion ellipse(Rect bounds) {
  return {WindowRegion::Shape::ellipse, bounds, 0};
}
WindowRegion rounded(Rect bounds, int radius) {
  return {WindowRegion::Shape::rounded, bounds, radius};
}

TEST(WindowShapes, TheBallIsTheLargestCentredCircleAndCornersReachOnePixelFurther) {
  struct Case {
    int width, height, radius;
    WindowRegion circle, corners;
  };
  const Case cases[] = {
      {72, 72, 12, ellipse({0, 0, 72, 72}), rounded({0, 0, 73, 73}, 12)},
      {72, 80, 12, ellipse({0, 4, 72, 72}), rounded({0, 0, 73, 81}, 12)}, // (0,4)-(72,76)
      {81, 72, 10, ellipse({4, 0, 72, 72}), rounded({0, 0, 82, 73}, 10)},
      {0, 0, 10, ellipse({0, 0, 1, 1}), rounded({0, 0, 2, 2}, 10)},
      {1, 5, 0, ellipse({0, 2, 1, 1}), rounded({0, 0, 2, 6}, 1)}, // radius 0 counts as 1
      {-5, 10, -3, ellipse({0, 4, 1, 1}), rounded({0, 0, 2, 11}, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(ball_circle(c.width, c.height), c.circle);
    EXPECT_EQ(rounded_region(c.width, c.height, c.radius), c.corners);
  }
}

class WindowFlags : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* label : {"ball", "meter-skill", "sense-buff", "sense-cd"}) {
      platform::WindowSpec spec;
      spec.label = label;
      spec.visible = false;
      ASSERT_TRUE(shell.create_window(spec));
    }
    ASSERT_TRUE(shell.resize("ball", {72, 80, Unit::physical}));
    ASSERT_TRUE(shell.resize("meter-skill", {500, 400, Unit::physical}));
    std::filesystem::create_directories(fake.paths.exe.parent_path());
  }
  void TearDown() override { base::DEBUG_MODE = false; }

  // The calls on the windows since the last look, as "label op detail".
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    const auto all = shell.calls();
    for (std::size_t i = seen_; i < all.size(); ++i)
      out.push_back(all[i].label + " " + all[i].op + " " + all[i].detail);
    seen_ = all.size();
    return out;
  }

  testing::FakePlatform fake;
  HeadlessShell shell{{}};
  testing::LogTail log = testing::LogTail::beside_executable(fake);
  std::size_t seen_ = 0;
};

TEST_F(WindowFlags, RegionsAreCutForTheWindowsOuterSize) {
  calls();
  apply_ball_circle(shell, "ball");
  apply_round_corners(shell, "meter-skill", 12);
  apply_round_corners(shell, "nowhere", 12);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"ball set_region ellipse (0,4 72x72)",
                                      "meter-skill set_region rounded (0,0 501x401) r12"}));
}

TEST_F(WindowFlags, ClickThroughSaysInDebugModeWhatBecameOfIt) {
  base::DEBUG_MODE = true;
  set_click_through(shell, "ball", true);
  EXPECT_TRUE(shell.window("ball")->click_through);
  set_click_through(shell, "ball", false);
  EXPECT_FALSE(shell.window("ball")->click_through);
  set_click_through(shell, "highlight", true);
  const std::string lines = log.read();
  EXPECT_NE(lines.find("[CLICKTHROUGH] ball -> ON (clicks pass through)"), std::string::npos);
  EXPECT_NE(lines.find("[CLICKTHROUGH] ball -> OFF (normal)"), std::string::npos);
  EXPECT_NE(lines.find("[CLICKTHROUGH] highlight set_ignore_cursor_events(true) FAILED: "),
            std::string::npos)
      << lines;
}

// The game keeps the keyboard focus: a hidden window is shown without it, a shown one only
// kept on top.
TEST_F(WindowFlags, APassiveShowNeverTakesTheFocus) {
  calls();
  show_passive(shell, "sense-cd");
  EXPECT_EQ(calls(), (std::vector<std::string>{"sense-cd show_without_focus ",
                                               "sense-cd set_always_on_top on"}));
  show_passive(shell, "sense-cd");
  EXPECT_EQ(calls(), (std::vector<std::string>{"sense-cd set_always_on_top on"}));
}

TEST_F(WindowFlags, OnlyVisibleSenseWindowsAreRaised) {
  ASSERT_TRUE(shell.show("sense-cd"));
  calls();
  raise_sense_windows(shell);
  EXPECT_EQ(calls(), (std::vector<std::string>{"sense-cd set_always_on_top on"}));
  HeadlessShell empty({});
  raise_sense_windows(empty);
  EXPECT_TRUE(empty.calls().empty());
}

// The records of the open sense windows go to config.json as the application state changes
// them, without a new configuration generation.
class RememberSenseWindow : public WindowFlags {
protected:
  void SetUp() override {
    WindowFlags::SetUp();
    (void)app::app_state(); // made now, so that the debug mode a test sets stays
    sense::set_sense_settings_change(app::change_sense_settings);
  }
  void TearDown() override {
    sense::set_sense_settings_change(nullptr);
    WindowFlags::TearDown();
  }
  base::SenseCfg saved_sense() { return app::load_config().sense; }

  testing::FreshAppState fresh;
};

TEST_F(RememberSenseWindow, OpeningSetsTheMasterSwitchAndClosingNeverClearsIt) {
  app::AppState& state = app::app_state();
  const std::uint64_t generation = state.config_generation;
  remember_sense_window("sense-cd", true);
  EXPECT_TRUE(saved_sense().enabled);
  EXPECT_TRUE(saved_sense().cdEnabled);
  EXPECT_FALSE(saved_sense().buffEnabled);
  remember_sense_window("sense-buff", true);
  remember_sense_window("sense-cd", false);
  const base::SenseCfg after = saved_sense();
  EXPECT_TRUE(after.enabled);
  EXPECT_TRUE(after.buffEnabled);
  EXPECT_FALSE(after.cdEnabled);
  EXPECT_EQ(state.config.sense, after) << "what is in memory is what was saved";
  remember_sense_window("meter-buff", true);
  EXPECT_EQ(saved_sense(), after) << "only the two sense windows are recorded";
  EXPECT_EQ(state.config_generation, generation);
}

TEST_F(RememberSenseWindow, AFailedSaveIsOnlyLogged) {
  base::DEBUG_MODE = true;
  std::filesystem::create_directories(app::config_file_path()); // a folder cannot be written
  remember_sense_window("sense-buff", true);
  EXPECT_TRUE(app::app_state().config.sense.buffEnabled) << "the change stays in memory";
  const std::string lines = log.read();
  EXPECT_NE(lines.find("[SENSE] remember open=true kind=sense-buff FAILED: "), std::string::npos)
      << lines;
  std::filesystem::remove(app::config_file_path());
  remember_sense_window("sense-cd", false);
  EXPECT_NE(log.read().find("[SENSE] remember open=false kind=sense-cd -> enabled=true buff=true "
                            "cd=false"),
            std::string::npos);
}

} // namespace
} // namespace qnvx::shell
