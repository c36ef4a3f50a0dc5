#include <chrono>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings_files.h"
#include "app/startup.h"
#include "base/debug_log.h"
#include "sense/sense_settings.h"
#include "shell/subwindow_opener.h"
#include "shell/window_catalogue.h"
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

// The calls on one window from the `from`-th call of the shell on, as "op detail".
std::vector<std::string> calls_on(const platform::HeadlessShell& shell, std::string_view label,
                                  std::size_t from = 0) {
  std::vector<std::string> out;
  const auto all = shell.calls();
  for (std::size_t i = from; i < all.size(); ++i)
    if (all[i].label == label)
      out.push_back(all[i].op + (all[i].detail.empty() ? "" : " " + all[i].detail));
  return out;
}

std::size_t count_of(const std::vector<std::string>& calls, std::string_view prefix) {
  return std::ranges::count_if(calls, [&](const std::string& c) { return c.starts_with(prefix); });
}

// The opener as start-up wires it: the window memory running and the sense settings in the
// application state, on one 1920 x 1080 monitor.
struct Opener : ::testing::Test {
  explicit Opener(double scale = 1.0) : scene(scale) {
    sense::set_sense_settings_source([] {
      app::AppState& state = app::app_state();
      std::shared_lock lock(state.config_mutex);
      return state.config.sense;
    });
    sense::set_sense_settings_change(app::change_sense_settings);
    start_window_memory(scene.shell, app::placement_store());
  }
  ~Opener() override {
    stop_window_memory();
    sense::set_sense_settings_source(nullptr);
    sense::set_sense_settings_change(nullptr);
  }
  std::string show(std::string_view kind) {
    return scene.reply("meter_subwindow_show", {{"kind", kind}});
  }

  ShellScene scene;
};

TEST_F(Opener, EachKindIsBuiltOnceThenReShownAndOnlyTheReShowIsAnnounced) {
  for (const SubwindowKind& kind : SUBWINDOW_KINDS) {
    SCOPED_TRACE(kind.kind);
    const std::string label(kind.label);
    ASSERT_EQ(show(kind.kind), "null");
    auto built = scene.shell.window(label);
    ASSERT_TRUE(built);
    const platform::WindowSpec& spec = built->spec;
    EXPECT_EQ(spec.page, std::string(kind.page));
    EXPECT_EQ(built->title, std::string(kind.title));
    EXPECT_EQ(spec.transparent, kind.transparent);
    EXPECT_TRUE(spec.always_on_top && spec.skip_taskbar && spec.resizable);
    EXPECT_FALSE(spec.decorations || spec.shadow || spec.minimizable || spec.maximizable);
    EXPECT_EQ(spec.browser_arguments, kBrowserArguments);
    ASSERT_TRUE(spec.position);
    EXPECT_EQ(spec.position->unit, Unit::logical);
    EXPECT_TRUE(built->visible);
    EXPECT_EQ(scene.events(), Events{}) << "a build is not announced";

    const std::size_t from = scene.shell.calls().size();
    ASSERT_EQ(show(kind.kind), "null");
    EXPECT_EQ(scene.events(),
              Events{"meter-subwindow-shown {\"kind\":\"" + std::string(kind.kind) + "\"}"});
    const auto reshown = calls_on(scene.shell, label, from);
    EXPECT_EQ(count_of(reshown, "create"), 0u) << "never built twice";
    if (kind.kind == "target") {
      EXPECT_EQ(count_of(reshown, "show"), 0u);
      EXPECT_EQ(count_of(reshown, "focus"), 0u);
    } else {
      EXPECT_EQ(count_of(reshown, "show"), 1u);
      EXPECT_EQ(count_of(reshown, "focus"), 1u);
    }
  }
}

TEST_F(Opener, KindsAreExactAndAreNotLabels) {
  for (const char* kind : {"Skill", "meter-skill", "SENSE-CD", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(show(kind), std::string("error: unknown subwindow kind: ") + kind);
  }
  EXPECT_EQ(scene.shell.window_labels(), std::vector<std::string>{});
  EXPECT_FALSE(scene.settings().sense.cdEnabled) << "nothing recorded for an unknown kind";
  EXPECT_TRUE(scene.reply("meter_subwindow_show", {{"kind", 3}}).starts_with("error: "));
}

TEST_F(Opener, TheTargetWindowNeverTakesTheFocus) {
  ASSERT_EQ(show("target"), "null");
  EXPECT_EQ(scene.shell.window("meter-target")->spec.visible, false) << "hidden when created";
  EXPECT_FALSE(scene.shell.window("meter-target")->spec.focus);
  EXPECT_EQ(count_of(calls_on(scene.shell, "meter-target"), "show_without_focus"), 1u);
  EXPECT_EQ(count_of(calls_on(scene.shell, "meter-target"), "focus"), 0u);
  EXPECT_TRUE(scene.shell.window("meter-target")->visible);
  EXPECT_TRUE(scene.shell.window("meter-target")->always_on_top);
  ASSERT_EQ(show("target"), "null");
  EXPECT_EQ(count_of(calls_on(scene.shell, "meter-target"), "focus"), 0u);
  const std::string lines = scene.log.read();
  EXPECT_NE(lines.find("[目标状态窗] 建窗后 passive show（不抢焦点）\n"), std::string::npos);
  EXPECT_NE(lines.find("[目标状态窗] reuse-show：跳过 show/set_focus（防抢焦点）\n"),
            std::string::npos);
}

// The skill window goes back to its place and fitted size at every re-show; the others stay
// where the user put them.
TEST_F(Opener, TheSkillWindowIsPlacedAndSizedAgainOnReShow) {
  ASSERT_EQ(show("skill"), "null");
  const auto first = *scene.shell.window("meter-skill");
  EXPECT_EQ(first.size, (platform::Extent{1420, 620, Unit::physical}));
  ASSERT_TRUE(scene.shell.move("meter-skill", {5, 7, Unit::physical}));
  ASSERT_TRUE(scene.shell.resize("meter-skill", {300, 200, Unit::physical}));
  ASSERT_EQ(show("skill"), "null");
  EXPECT_EQ(scene.shell.window("meter-skill")->position, first.position);
  EXPECT_EQ(scene.shell.window("meter-skill")->size, first.size);

  ASSERT_EQ(show("history"), "null");
  ASSERT_TRUE(scene.shell.move("meter-history", {5, 7, Unit::physical}));
  ASSERT_EQ(show("history"), "null");
  EXPECT_EQ(scene.shell.window("meter-history")->position, (Point{5, 7, Unit::physical}));
}

TEST_F(Opener, ARememberedPositionIsWhereTheWindowIsBuilt) {
  ASSERT_TRUE(app::save_overlay_pos("meter-history", 300, 200));
  ASSERT_EQ(show("history"), "null");
  EXPECT_EQ(scene.shell.window("meter-history")->position, (Point{300, 200, Unit::physical}));
  EXPECT_EQ(scene.shell.window("meter-history")->spec.position, (Point{300, 200, Unit::logical}));
}

struct OpenerAtScale : Opener {
  OpenerAtScale() : Opener(1.5) {}
};

TEST_F(OpenerAtScale, OpaqueKindsGetCornersAtOnceAndAgainLaterTransparentOnesNever) {
  ASSERT_EQ(show("history"), "null");
  ASSERT_EQ(show("buff"), "null");
  const std::string corners = "set_region rounded (0,0 781x631) r15";
  EXPECT_EQ(count_of(calls_on(scene.shell, "meter-history"), corners), 1u);
  scene.fake.clock.advance(399ms);
  scene.fake.clock.advance(1ms);
  ASSERT_TRUE(testing::wait_until([&] {
    return count_of(calls_on(scene.shell, "meter-history"), corners) == 2;
  })) << fmt::format("{}", fmt::join(calls_on(scene.shell, "meter-history"), "\n"));
  scene.fake.clock.advance(1s);
  (void)scene.events(); // whatever the memory's thread still had to do is done by now
  EXPECT_EQ(count_of(calls_on(scene.shell, "meter-buff"), "set_region"), 0u);
}

TEST_F(Opener, SenseWindowsAreRecordedOpenAndGivenTheConfiguredClickThrough) {
  app::change_settings([](base::AppConfig& c) { c.sense.clickThrough = true; });
  ASSERT_EQ(show("sense-cd"), "null");
  EXPECT_TRUE(scene.shell.window("sense-cd")->click_through);
  EXPECT_TRUE(app::load_config().sense.cdEnabled);
  EXPECT_TRUE(scene.shell.window("sense-cd")->always_on_top);

  // The user turns click-through off and moves the window; its re-show follows the setting
  // and the remembered place.
  app::change_settings([](base::AppConfig& c) { c.sense.clickThrough = false; });
  ASSERT_TRUE(app::save_overlay_pos("sense-cd", 400, 300));
  ASSERT_TRUE(scene.shell.set_always_on_top("sense-cd", false));
  ASSERT_EQ(show("sense-cd"), "null");
  EXPECT_FALSE(scene.shell.window("sense-cd")->click_through);
  EXPECT_EQ(scene.shell.window("sense-cd")->position, (Point{400, 300, Unit::physical}));
  EXPECT_TRUE(scene.shell.window("sense-cd")->always_on_top) << "kept on top again";
}

TEST_F(Opener, TheDebuggingPortReachesOnlyWindowsBuiltAfterItIsSet) {
  ASSERT_EQ(show("pvp"), "null");
  scene.fake.env.set("QNVX_CDP_PORT", "9222");
  ASSERT_EQ(show("aether"), "null");
  EXPECT_EQ(scene.shell.window("meter-pvp")->spec.browser_arguments, kBrowserArguments);
  EXPECT_EQ(scene.shell.window("meter-aether")->spec.browser_arguments,
            std::string(kBrowserArguments) +
                " --remote-debugging-port=9222 --remote-allow-origins=http://127.0.0.1:9222,"
                "devtools://devtools");
  const std::string lines = scene.log.read();
  EXPECT_NE(lines.find("[DBG] subwindow show start: kind=aether label=meter-aether\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(
      lines.find("[DBG] after-build state: meter-aether -> FOUND hwnd_ok=true visible=true\n"),
      std::string::npos)
      << lines;
}

TEST(BrowserArguments, TheCommonTextAndTheDebuggingSwitch) {
  EXPECT_EQ(kBrowserArguments.size(), 161u);
  struct Case {
    std::optional<std::string> port;
    bool adds;
  };
  for (const Case& c :
       {Case{"9222", true}, Case{"1", true}, Case{"65535", true}, Case{"123456", false},
        Case{"92a2", false}, Case{"", false}, Case{" 922", false}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.port.value_or("(unset)"));
    testing::FakePlatform fake;
    testing::LogTail log(fake);
    if (c.port) fake.env.set("QNVX_CDP_PORT", *c.port);
    const std::string args = runtime_browser_arguments();
    if (!c.adds) {
      EXPECT_EQ(args, kBrowserArguments);
      EXPECT_EQ(log.read(), "");
      continue;
    }
    EXPECT_EQ(args, fmt::format("{} --remote-debugging-port={} "
                                "--remote-allow-origins=http://127.0.0.1:{},devtools://devtools",
                                kBrowserArguments, *c.port, *c.port));
    EXPECT_EQ(args.find('*'), std::string::npos) << "no origin may drive the pages at will";
    const std::string lines = log.read();
    EXPECT_NE(lines.find(
                  fmt::format("[METER] subwindow CDP port={} (warning: remote debugging", *c.port)),
              std::string::npos)
        << "written outside debug mode too:\n"
        << lines;
  }
}

TEST(WindowCatalogue, TheConfiguredWindows) {
  const auto windows = configured_windows();
  std::vector<std::string> labels, visible;
  for (const auto& w : windows) {
    SCOPED_TRACE(w.label);
    labels.push_back(w.label);
    if (w.visible) visible.push_back(w.label);
    EXPECT_EQ(w.browser_arguments, kBrowserArguments);
    EXPECT_TRUE(w.always_on_top && w.closable && w.focus && w.file_drop);
    EXPECT_FALSE(w.decorations || w.shadow || w.minimizable || w.maximizable || w.position);
    EXPECT_EQ(w.background.has_value(), !w.transparent);
    EXPECT_EQ(w.transparent, w.label != "main" && w.label != "chat");
    EXPECT_EQ(w.skip_taskbar, w.label != "main");
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"main", "ball", "meter", "chat", "highlight"}));
  EXPECT_EQ(visible, std::vector<std::string>{"ball"});
  EXPECT_EQ(windows[0].background, (platform::Rgba{0x0C, 0x10, 0x16, 0xFF}));
  EXPECT_EQ(windows[0].min_size, (platform::Extent{820, 480, Unit::logical}));
}

} // namespace
} // namespace qnvx::shell
