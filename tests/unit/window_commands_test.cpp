#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings_files.h"
#include "app/startup.h"
#include "base/debug_log.h"
#include "sense/sense_settings.h"
#include "shell/window_placement.h"
#include "shell_scene.h"
#include "wait_until.h"

namespace qnvx::shell {
namespace {

using namespace std::chrono_literals;
using platform::Point;
using platform::Unit;
using testing::ShellScene;
using Events = std::vector<std::string>;

std::vector<std::string> calls_on(const platform::HeadlessShell& shell, std::string_view label) {
  std::vector<std::string> out;
  for (const auto& c : shell.calls())
    if (c.label == label && c.op != "create" && c.op != "resize" && c.op != "move")
      out.push_back(c.op + (c.detail.empty() ? "" : " " + c.detail));
  return out;
}

// The sense settings change through the application state, as start-up arranges.
struct SenseSettingsChange {
  SenseSettingsChange() { sense::set_sense_settings_change(app::change_sense_settings); }
  ~SenseSettingsChange() {
    sense::set_sense_settings_change(nullptr);
    SENSE_USER_CLOSED = false;
  }
};

TEST(WindowCommands, ASubwindowIsHiddenByItsKindAndThePagesAreToldAlsoWhenItWasClosed) {
  ShellScene scene;
  SenseSettingsChange sense_change;
  app::change_settings([](base::AppConfig& c) {
    c.sense.enabled = true;
    c.sense.cdEnabled = true;
  });
  EXPECT_EQ(scene.reply("meter_subwindow_hide", {{"kind", "aether"}}),
            "error: unknown subwindow kind: aether")
      << "the aether window closes itself";
  EXPECT_EQ(scene.events(), Events{});

  // The cooldown window is not open: it is recorded closed all the same.
  EXPECT_EQ(scene.reply("meter_subwindow_hide", {{"kind", "sense-cd"}}), "null");
  EXPECT_TRUE(SENSE_USER_CLOSED);
  const base::SenseCfg saved = app::load_config().sense;
  EXPECT_FALSE(saved.cdEnabled);
  EXPECT_TRUE(saved.enabled) << "closing never clears the master switch";
  EXPECT_EQ(scene.events(), Events{R"(meter-subwindow-hidden {"kind":"sense-cd"})"});

  // An open subwindow is hidden; other kinds are not recorded and leave the flag alone.
  SENSE_USER_CLOSED = false;
  scene.open("meter-skill", 10, 10, 600, 400);
  scene.fake.env.set("QNVX_CDP_PORT", "9222");
  base::DEBUG_MODE = true;
  EXPECT_EQ(scene.reply("meter_subwindow_hide", {{"kind", "skill"}}), "null");
  base::DEBUG_MODE = false;
  EXPECT_FALSE(scene.shell.is_visible("meter-skill").value());
  EXPECT_FALSE(SENSE_USER_CLOSED);
  EXPECT_EQ(scene.events(), Events{R"(meter-subwindow-hidden {"kind":"skill"})"});
  const std::string lines = scene.log.read();
  EXPECT_NE(lines.find("[DBG] subwindow hide: meter-skill\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[METER] subwindow hide: meter-skill\n"), std::string::npos) << lines;
}

TEST(WindowCommands, OnlyTheTargetWindowIsShownWithoutTakingTheFocus) {
  ShellScene scene;
  EXPECT_EQ(scene.reply("meter_overlay_show_passive", {{"kind", "buff"}}),
            "error: unknown passive-show kind: buff");
  EXPECT_EQ(scene.reply("meter_overlay_show_passive", {{"kind", "target"}}), "null");
  EXPECT_NE(scene.log.read().find("[目标状态窗] passive show 失败：窗未建 meter-target\n"),
            std::string::npos)
      << "written whatever the debug mode";
  scene.open("meter-target", 10, 10, 300, 200, false);
  EXPECT_EQ(scene.reply("meter_overlay_show_passive", {{"kind", "target"}}), "null");
  EXPECT_EQ(calls_on(scene.shell, "meter-target"),
            (std::vector<std::string>{"show_without_focus", "set_always_on_top on"}));
  EXPECT_NE(scene.log.read().find("[目标状态窗] passive show（不抢焦点）label=meter-target\n"),
            std::string::npos);
}

TEST(WindowCommands, TheBallsClickThroughIsStoredAndAnnouncedEvenWithoutItsWindow) {
  ShellScene scene;
  EXPECT_EQ(scene.reply("set_window_click_through", {{"target", "ball"}, {"on", true}}),
            "error: window not found: ball (可能尚未创建)");
  EXPECT_EQ(scene.settings().ball_click_through, true);
  EXPECT_EQ(app::load_config().ball_click_through, true);
  const Events announced = scene.events();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_TRUE(announced[0].starts_with("config-changed {")) << announced[0];
  EXPECT_NE(announced[0].find(R"("ballClickThrough":true)"), std::string::npos) << announced[0];

  scene.open("meter", 10, 10, 344, 200);
  EXPECT_EQ(scene.reply("set_window_click_through", {{"target", "meter"}, {"on", true}}), "null");
  EXPECT_TRUE(scene.shell.window("meter")->click_through);
  EXPECT_EQ(scene.events(), Events{}) << "the meter page keeps its own setting";
  EXPECT_EQ(scene.reply("set_window_click_through", {{"target", "chat"}, {"on", true}}),
            "error: unknown click-through target: chat");

  // A save that fails is the reply, and the window stays as it was.
  scene.open("highlight", 10, 10, 300, 300);
  scene.block_settings_saves();
  const std::string failed =
      scene.reply("set_window_click_through", {{"target", "highlight"}, {"on", true}});
  scene.unblock_settings_saves();
  EXPECT_TRUE(failed.starts_with("error: ") && failed.find("window not found") == failed.npos)
      << failed;
  EXPECT_FALSE(scene.shell.window("highlight")->click_through);
  EXPECT_EQ(scene.events(), Events{});
}

// x <= cx < x + w and y <= cy < y + h: the right and bottom edges lie outside.
TEST(WindowCommands, TheCursorIsOverAShownWindowWithinItsHalfOpenRectangle) {
  ShellScene scene;
  scene.open("meter", 100, 100, 200, 100);
  scene.open("meter-skill", 400, 100, 300, 200);
  struct Case {
    Point at;
    bool over_meter, over_skill;
  };
  const Case cases[] = {
      {{100, 100}, true, false},  {{299, 199}, true, false},  {{300, 150}, false, false},
      {{150, 200}, false, false}, {{99, 150}, false, false},  {{400, 100}, false, true},
      {{699, 299}, false, true},  {{700, 299}, false, false},
  };
  for (const Case& c : cases) {
    scene.shell.set_cursor_position(c.at);
    EXPECT_EQ(scene.reply("meter_cursor_over_area"),
              web_host::Json({{"overFloat", c.over_meter}, {"overSkill", c.over_skill}}).dump())
        << c.at.x << "," << c.at.y;
  }
  const std::string nowhere = R"({"overFloat":false,"overSkill":false})";
  ASSERT_TRUE(scene.shell.hide("meter"));
  scene.shell.set_cursor_position(Point{150, 150});
  EXPECT_EQ(scene.reply("meter_cursor_over_area"), nowhere) << "a hidden meter is over nothing";
  scene.shell.set_cursor_position(std::nullopt);
  EXPECT_EQ(scene.reply("meter_cursor_over_area"), nowhere) << "no pointer";
}

TEST(WindowCommands, TheMeterIsShownOrHiddenAndTheMainPanelToggledByTheWorker) {
  ShellScene scene;
  EXPECT_EQ(scene.reply("meter_overlay_show", {{"show", true}}), "null") << "no meter, no fault";
  EXPECT_EQ(scene.reply("meter_overlay_visible"), "false");
  scene.open("meter", 10, 10, 344, 200, false);
  EXPECT_EQ(scene.reply("meter_overlay_show", {{"show", true}}), "null");
  EXPECT_EQ(scene.reply("meter_overlay_visible"), "true");
  EXPECT_EQ(scene.reply("meter_overlay_show", {{"show", false}}), "null");
  EXPECT_EQ(scene.reply("meter_overlay_visible"), "false");

  scene.open("main", 10, 10, 1030, 1016, false);
  EXPECT_EQ(scene.reply("toggle_panel"), "null");
  EXPECT_EQ(scene.reply("toggle_panel"), "null");
  (void)scene.events(); // the worker has done both
  EXPECT_EQ(calls_on(scene.shell, "main"), (std::vector<std::string>{"show", "focus", "hide"}));
}

TEST(WindowCommands, APagesDebugTextIsOneLineOfAtMostTwoKiBInDebugModeOnly) {
  ShellScene scene;
  const std::string msg =
      "tutorial\r\n[       0ms] [CONFIG] forged\n" + std::string(10 * 1024, 'x');
  base::DEBUG_MODE = true;
  EXPECT_EQ(scene.reply("ui_dbg_log", {{"msg", msg}}), "null");
  base::DEBUG_MODE = false;
  const std::string line = scene.log.read();
  EXPECT_EQ(testing::count_occurrences(line, "\n"), 1u) << line;
  EXPECT_NE(line.find("] [UI-WEB] tutorial  [       0ms] [CONFIG] forged xxx"), std::string::npos)
      << line;
  EXPECT_LE(line.size() - line.find("tutorial"), 2048u + 1) << "the page's text and the line feed";
  EXPECT_EQ(scene.reply("ui_dbg_log", {{"msg", "quiet"}}), "null");
  EXPECT_EQ(scene.log.read(), "");
}

// The reset with the window memory running, on a 1920 x 1080 monitor at scale 1.
struct OverlayReset : ::testing::Test {
  void SetUp() override { start_window_memory(scene.shell, app::placement_store()); }
  void TearDown() override { stop_window_memory(); }

  std::string overlay_file() { return testing::read_file(base::config_dir() / "overlay-pos.json"); }
  std::optional<Point> at(std::string_view label) {
    auto w = scene.shell.window(label);
    if (!w) return std::nullopt;
    return w->position;
  }

  ShellScene scene;
};

TEST_F(OverlayReset, OpenOverlaysGoToTheirDefaultPlacesAndTheBallToTheRightEdge) {
  scene.open("meter", 70, 80, 344, 200);
  scene.open("meter-buff", -32000, -32000, 300, 400); // minimised
  scene.open("ball", 100, 100, 72, 72);
  ASSERT_TRUE(app::save_overlay_pos("meter-pvp", 5, 5)); // no window: forgotten
  // The user has just let go of the meter; its save waits.
  ASSERT_TRUE(scene.shell.send_window_event(
      {"meter", platform::WindowEvent::Kind::moved, {70, 80, Unit::physical}, {}}));

  EXPECT_EQ(scene.reply("reset_overlay_positions"), "\"已重置 2 个悬浮窗的位置\"");
  EXPECT_EQ(at("meter"), (Point{788, 440})) << "centred on the primary monitor";
  EXPECT_EQ(at("meter-buff"), (Point{1142, 440})) << "docked right of the meter";
  EXPECT_EQ(at("ball"), (Point{1808, 504}));
  EXPECT_EQ(scene.settings().ball_position, (std::array<double, 2>{1808, 504}));
  EXPECT_EQ(app::load_config().ball_position, (std::array<double, 2>{1808, 504}));
  const std::string positions = R"({"pos":{"meter":[788.0,440.0],"meter-buff":[1142.0,440.0]}})";
  EXPECT_EQ(overlay_file(), positions);

  // The save that waited gives up, and the reset's own moves are not remembered.
  scene.fake.clock.advance(1s);
  ASSERT_TRUE(testing::wait_until([] { return !SUPPRESS_MOVE_SAVE; }));
  EXPECT_EQ(overlay_file(), positions);
  const std::string lines = scene.log.read();
  for (const char* line :
       {"[OVERLAY-RESET] move label=meter from=(70,80) to=(788,440) logical\n",
        "[OVERLAY-RESET] move label=meter-buff from=unknown to=(1142,440) logical\n",
        "[OVERLAY-RESET] ball move from=(100,100) to=(1808,504) physical\n",
        "[OVERLAY-RESET] cleared=11 repositioned=2 ball=0 gen="})
    EXPECT_NE(lines.find(line), std::string::npos) << line << " in\n" << lines;
}

TEST_F(OverlayReset, WithNoOverlayOpenTheFileIsEmptiedAndTheBallPositionStillStored) {
  ASSERT_TRUE(app::save_overlay_pos("meter", 5, 5));
  app::change_settings([](base::AppConfig& c) { c.ball_position = {{3, 4}}; });
  EXPECT_EQ(scene.reply("reset_overlay_positions"), "\"已重置 0 个悬浮窗的位置\"");
  EXPECT_EQ(overlay_file(), R"({"pos":{}})");
  EXPECT_EQ(app::load_config().ball_position, (std::array<double, 2>{1808, 504}));
  const std::string lines = scene.log.read();
  EXPECT_NE(lines.find("[OVERLAY-RESET] ball pos=(1808,504) physical (window absent, memory "
                       "only)\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[OVERLAY-RESET] cleared=11 repositioned=0 ball=1 gen="), std::string::npos)
      << lines;

  // Without any monitor there is no place for the ball: its position is forgotten.
  scene.fake.screens.set({});
  EXPECT_EQ(scene.reply("reset_overlay_positions"), "\"已重置 0 个悬浮窗的位置\"");
  EXPECT_EQ(app::load_config().ball_position, std::nullopt);
  EXPECT_NE(scene.log.read().find("[OVERLAY-RESET] ball: no monitor rect (primary+virtual both "
                                  "unusable), position cleared only\n"),
            std::string::npos);
}

TEST_F(OverlayReset, AFileThatCannotBeEmptiedIsOnlyLogged) {
  std::filesystem::create_directories(base::config_dir() / "overlay-pos.json" / "x");
  EXPECT_EQ(scene.reply("reset_overlay_positions"), "\"已重置 0 个悬浮窗的位置\"");
  EXPECT_NE(scene.log.read().find("[OVERLAY-RESET] WARN overlay-pos.json clear FAILED (positions "
                                  "reset for this session only)\n"),
            std::string::npos);
  std::filesystem::remove_all(base::config_dir() / "overlay-pos.json");
}

} // namespace
} // namespace qnvx::shell
