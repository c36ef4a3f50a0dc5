#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings_files.h"
#include "base/debug_log.h"
#include "input/engine_state.h"
#include "shell_scene.h"

namespace qnvx::shell {
namespace {

using platform::MenuItem;
using platform::Point;
using testing::ShellScene;
using Events = std::vector<std::string>;
using Position = std::optional<std::array<double, 2>>;

void store_ball_position_setting(Position at) {
  app::change_settings([at](base::AppConfig& c) { c.ball_position = at; });
}

TEST(BallCommands, TheRememberedPositionComesBackOnTheScreenForABallOfSeventyTwoPixels) {
  ShellScene scene;
  EXPECT_EQ(scene.reply("get_ball_position"), "null");
  store_ball_position_setting({{5000.7, 300.9}});
  EXPECT_EQ(scene.reply("get_ball_position"), "[1856.0,300.0]");
  scene.open("ball", 0, 0, 200, 200);
  EXPECT_EQ(scene.reply("get_ball_position"), "[1856.0,300.0]") << "also for a 200-pixel ball";
  store_ball_position_setting({{-1e12, std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_EQ(scene.reply("get_ball_position"), "[-8.0,0.0]") << "NaN counts as 0";
}

TEST(BallCommands, ASetPositionMovesTheBallAndIsRememberedWithoutAnnouncement) {
  ShellScene scene;
  scene.open("ball", 100, 100, 72, 72);
  const std::uint64_t generation = app::app_state().config_generation;
  EXPECT_EQ(scene.reply("set_ball_position", {{"x", 5000.5}, {"y", 300.25}}), "null");
  EXPECT_EQ(scene.events(), Events{});
  EXPECT_EQ(scene.shell.window("ball")->position, (Point{1856, 300})) << "moved by the worker";
  EXPECT_EQ(scene.settings().ball_position, (std::array<double, 2>{5000.5, 300.25}));
  EXPECT_EQ(app::load_config().ball_position, (std::array<double, 2>{5000.5, 300.25}))
      << "written by the worker";
  EXPECT_EQ(app::app_state().config_generation, generation + 1);

  // Beyond the 32-bit range: kept within it, which the file reads back as a place to go.
  EXPECT_EQ(scene.reply("set_ball_position", {{"x", 5e9}, {"y", -5e9}}), "null");
  (void)scene.events();
  EXPECT_EQ(scene.shell.window("ball")->position, (Point{1856, -8}));
  EXPECT_EQ(app::load_config().ball_position, (std::array<double, 2>{2147483647, -2147483648}));
}

// 1e400 reads as infinity where a reader lets it through (the bridge's refuses the message).
TEST(BallCommands, ANonFinitePositionOrSizeChangesNothing) {
  ShellScene scene;
  scene.open("ball", 100, 100, 72, 72);
  store_ball_position_setting({{10, 20}});
  const std::uint64_t generation = app::app_state().config_generation;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = std::numeric_limits<double>::infinity();
  for (auto [x, y] : {std::pair{nan, 5.0}, {5.0, nan}, {huge, 5.0}, {5.0, -huge}})
    EXPECT_EQ(scene.reply("set_ball_position", {{"x", x}, {"y", y}}), "null") << x << "," << y;
  EXPECT_EQ(scene.reply("set_ball_size", {{"size", nan}}), "null");
  EXPECT_EQ(scene.reply("set_ball_size", {{"size", huge}}), "null");
  (void)scene.events();
  EXPECT_EQ(scene.settings().ball_position, (std::array<double, 2>{10, 20}));
  EXPECT_EQ(scene.settings().ball_size, std::nullopt);
  EXPECT_EQ(app::app_state().config_generation, generation);
  EXPECT_EQ(scene.shell.window("ball")->position, (Point{100, 100}));
  EXPECT_EQ(scene.shell.window("ball")->size, (platform::Extent{72, 72}));
  EXPECT_FALSE(std::filesystem::exists(app::config_file_path())) << "nothing was written";
}

TEST(BallCommands, TheSizeIsStoredWithinItsBoundsAndTheWindowSizedAtItsScaleAndCut) {
  struct Case {
    double scale, size, stored;
    int window;
  };
  const Case cases[] = {{1.0, 10, 48, 48},
                        {1.0, 500, 200, 200},
                        {1.5, 200, 200, 300},
                        {2.5, 200, 200, 400},
                        {1.25, 72.5, 72.5, 91}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " at " << c.scale);
    ShellScene scene(c.scale);
    scene.open("ball", 100, 100, 72, 72);
    EXPECT_EQ(scene.reply("set_ball_size", {{"size", c.size}}), "null");
    EXPECT_EQ(scene.settings().ball_size, c.stored);
    EXPECT_EQ(app::load_config().ball_size, c.stored);
    const auto ball = scene.shell.window("ball");
    EXPECT_EQ(ball->size, (platform::Extent{double(c.window), double(c.window)}));
    EXPECT_EQ(ball->region, (platform::WindowRegion{platform::WindowRegion::Shape::ellipse,
                                                    {0, 0, c.window, c.window}}));
    EXPECT_EQ(scene.events(), Events{}) << "no announcement";
  }
}

TEST(BallCommands, AnEnlargedBallIsPulledBackOnTheScreenAndAFailedSaveLeavesItsSize) {
  ShellScene scene;
  scene.open("ball", 1850, 500, 72, 72);
  EXPECT_EQ(scene.reply("set_ball_size", {{"size", 100}}), "null");
  EXPECT_EQ(scene.shell.window("ball")->position, (Point{1828, 500}));

  scene.block_settings_saves();
  const std::string failed = scene.reply("set_ball_size", {{"size", 150}});
  scene.unblock_settings_saves();
  EXPECT_TRUE(failed.starts_with("error: ")) << failed;
  EXPECT_EQ(scene.settings().ball_size, 150) << "the change stays in memory";
  EXPECT_EQ(scene.shell.window("ball")->size, (platform::Extent{100, 100}));
}

TEST(BallCommands, WithoutItsWindowTheSizeIsStillStored) {
  ShellScene scene;
  EXPECT_EQ(scene.reply("set_ball_size", {{"size", 120}}), "null");
  EXPECT_EQ(app::load_config().ball_size, 120);
}

TEST(BallCommands, TheMenuOffersAStopWhileTheEngineRunsOrStopsWithTheToggleHotkeyBeside) {
  ShellScene scene;
  EXPECT_EQ(scene.reply("ball_context_menu"), "error: 悬浮球窗口不存在");
  scene.open("ball", 100, 100, 72, 72);
  using P = input::EnginePhase;
  struct Case {
    P phase;
    const char* toggle;
  };
  for (const Case& c : {Case{P::idle, "启动宏"}, Case{P::running, "停止宏"},
                        Case{P::stopping, "停止宏"}, Case{P::error, "启动宏"}}) {
    app::app_state().engine.phase = c.phase;
    EXPECT_EQ(scene.reply("ball_context_menu"), "null");
    const auto menu = scene.shell.open_menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->label, "ball");
    EXPECT_EQ(menu->items,
              (std::vector<MenuItem>{
                  {"toggle", c.toggle, true, "F10"}, {"hide", "隐藏悬浮球"}, {"quit", "退出"}}))
        << int(c.phase);
  }
  app::change_settings([](base::AppConfig& c) { c.hotkey_bindings.toggle = "Ctrl+Alt+X"; });
  app::UI_LANGUAGE = 3;
  EXPECT_EQ(scene.reply("ball_context_menu"), "null");
  EXPECT_EQ(scene.shell.open_menu()->items.front(),
            (MenuItem{"toggle", "Start macro", true, "Ctrl+Alt+X"}))
      << "the binding as it stands, in the current language";
}

TEST(BallCommands, TheMenusChoicesReachTheProgramsMenuHandler) {
  ShellScene scene;
  scene.open("ball", 100, 100, 72, 72);
  app::change_settings([](base::AppConfig& c) { c.profiles[0].keys = {{.key = "Q"}}; });
  app::app_state().engine.phase = input::EnginePhase::stopping;
  ASSERT_EQ(scene.reply("ball_context_menu"), "null");
  EXPECT_FALSE(scene.shell.choose_menu_item("nothing"));
  EXPECT_TRUE(scene.shell.choose_menu_item("toggle"));
  EXPECT_EQ(app::app_state().engine.phase, input::EnginePhase::running)
      << "stopped at once and started again";
  EXPECT_FALSE(scene.shell.open_menu()) << "a choice closes the menu";
  EXPECT_EQ(scene.events(), (Events{R"(current-key "")", R"(phase-changed "idle")",
                                    R"(phase-changed "running")", R"(current-key "")"}));

  ASSERT_EQ(scene.reply("ball_context_menu"), "null");
  EXPECT_TRUE(scene.shell.choose_menu_item("hide"));
  EXPECT_FALSE(scene.shell.is_visible("ball").value());
}

TEST(BallCommands, TheBallIsShownAndFocusedUnlessClicksPassThroughIt) {
  ShellScene scene;
  EXPECT_EQ(scene.reply("show_ball"), "null");
  EXPECT_TRUE(scene.shell.calls().empty());
  scene.open("ball", 100, 100, 72, 72, false);
  const auto ops_since = [&](std::size_t from) {
    std::vector<std::string> ops;
    const auto calls = scene.shell.calls();
    for (std::size_t i = from; i < calls.size(); ++i)
      ops.push_back(calls[i].op);
    return ops;
  };
  std::size_t from = scene.shell.calls().size();
  EXPECT_EQ(scene.reply("show_ball"), "null");
  EXPECT_EQ(ops_since(from), (std::vector<std::string>{"show", "focus"}));
  app::change_settings([](base::AppConfig& c) { c.ball_click_through = true; });
  from = scene.shell.calls().size();
  EXPECT_EQ(scene.reply("show_ball"), "null");
  EXPECT_EQ(ops_since(from), (std::vector<std::string>{"show"}));
}

TEST(BallCommands, TheLockAndTheDirectionMonitorAreStoredThenAnnounced) {
  ShellScene scene;
  base::DEBUG_MODE = true;
  EXPECT_EQ(scene.reply("set_ball_lock", {{"on", true}}), "null");
  EXPECT_EQ(app::load_config().ball_locked, true);
  EXPECT_NE(scene.log.read().find("[BALL] lock -> true\n"), std::string::npos);
  EXPECT_EQ(scene.reply("set_direction_monitor", {{"enabled", false}}), "null");
  EXPECT_FALSE(app::load_config().direction_monitor);
  const Events announced = scene.events();
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_NE(announced[0].find(R"("ballLocked":true)"), std::string::npos) << announced[0];
  EXPECT_NE(announced[1].find(R"("directionMonitor":false)"), std::string::npos) << announced[1];

  // A failed save is the reply and announces nothing; the change stays in memory.
  scene.block_settings_saves();
  const std::string lock = scene.reply("set_ball_lock", {{"on", false}});
  const std::string monitor = scene.reply("set_direction_monitor", {{"enabled", true}});
  scene.unblock_settings_saves();
  base::DEBUG_MODE = false;
  EXPECT_TRUE(lock.starts_with("error: ")) << lock;
  EXPECT_TRUE(monitor.starts_with("error: ")) << monitor;
  EXPECT_EQ(scene.events(), Events{});
  EXPECT_EQ(scene.settings().ball_locked, false);
  EXPECT_TRUE(scene.settings().direction_monitor);
}

} // namespace
} // namespace qnvx::shell
