#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/i18n.h"
#include "app/tray.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "named_threads.h"
#include "platform/headless_shell.h"

namespace qnvx::app {
namespace {

using platform::HeadlessShell;
using platform::MenuItem;

struct TrayTest : ::testing::Test {
  testing::FakePlatform fake;
  testing::FreshAppState fresh; // the engine's phase lives in the application state
  HeadlessShell shell{{}};
  void SetUp() override {
    UI_LANGUAGE = 0;
    for (const char* label : {"main", "ball"}) {
      platform::WindowSpec spec;
      spec.label = label;
      spec.visible = false;
      ASSERT_TRUE(shell.create_window(spec));
    }
    ASSERT_TRUE(build_tray(shell));
  }
  void TearDown() override { UI_LANGUAGE = 0; }

  std::vector<std::string> calls_on(std::string_view label) {
    std::vector<std::string> out;
    for (const auto& c : shell.calls())
      if (c.label == label && c.op != "create") out.push_back(c.op);
    return out;
  }
};

TEST_F(TrayTest, StartsWithFourItemsInSimplifiedChinese) {
  EXPECT_EQ(
      shell.tray().menu(kTrayId),
      (std::vector<MenuItem>{
          {"main", "打开主界面"}, {"show", "显示悬浮球"}, {"toggle", "启动宏"}, {"quit", "退出"}}));
  EXPECT_FALSE(build_tray(shell)) << "one icon per id";
}

TEST_F(TrayTest, ALeftClickShowsAndFocusesTheMainWindowOrOnlyFocusesIt) {
  ASSERT_TRUE(shell.tray().click(kTrayId));
  EXPECT_EQ(calls_on("main"), (std::vector<std::string>{"show", "focus"}));
  ASSERT_TRUE(shell.tray().click(kTrayId));
  EXPECT_EQ(calls_on("main"), (std::vector<std::string>{"show", "focus", "focus"}));
}

TEST_F(TrayTest, MenuItemsOpenShowAndToggleByThePhase) {
  ASSERT_TRUE(shell.tray().choose(kTrayId, "main"));
  ASSERT_TRUE(shell.tray().choose(kTrayId, "show"));
  EXPECT_EQ(calls_on("main"), (std::vector<std::string>{"show", "focus"}));
  EXPECT_EQ(calls_on("ball"), (std::vector<std::string>{"show"}));

  change_settings([](base::AppConfig& c) { c.profiles[0].keys.push_back({.key = "Q"}); });
  using P = input::EnginePhase;
  struct Case {
    P phase;
    P toggled;
  };
  const Case cases[] = {{P::idle, P::running}, {P::stopping, P::running}, {P::error, P::running}};
  for (const auto& c : cases) {
    app_state().engine.phase = c.phase;
    shell.tray().choose(kTrayId, "toggle");
    EXPECT_EQ(app_state().engine.phase, c.toggled) << int(c.phase);
    app_state().engine.phase = c.phase;
    on_menu_event(shell, "toggle");
    EXPECT_EQ(app_state().engine.phase, c.toggled) << int(c.phase);
  }
  // A running engine stops through the stopping phase, idle a second later.
  for (const bool from_tray : {true, false}) {
    app_state().engine.phase = P::running;
    if (from_tray) {
      shell.tray().choose(kTrayId, "toggle");
    } else {
      on_menu_event(shell, "toggle");
    }
    EXPECT_EQ(app_state().engine.phase, P::stopping) << from_tray;
    ASSERT_TRUE(fake.clock.run_to_next_wake());
    ASSERT_TRUE(testing::wait_for_threads_named("engine-settle", 0));
    EXPECT_EQ(app_state().engine.phase, P::idle) << from_tray;
  }
  on_menu_event(shell, "hide");
  on_menu_event(shell, "main"); // not an item of the other menus
  EXPECT_EQ(calls_on("ball"), (std::vector<std::string>{"show", "hide"}));
}

TEST_F(TrayTest, QuitEndsTheLoopWithZeroThroughTheExitEvent) {
  app_state().engine.phase = input::EnginePhase::running;
  int exit_events = 0;
  auto code = shell.run(
      [&]() -> Status {
        shell.dispatch([&] { shell.tray().choose(kTrayId, "quit"); });
        return {};
      },
      [&](const platform::RunEvent& e) { exit_events += e.exit_code == 0; });
  EXPECT_EQ(code.value_or(-1), 0);
  EXPECT_EQ(exit_events, 1);
  EXPECT_EQ(app_state().engine.phase, input::EnginePhase::idle);
}

TEST_F(TrayTest, SetLangRebuildsAllFourItemsInTheNewLanguage) {
  auto call = web_host::PageCall{"set_lang", web_host::Json{{"lang", "en"}}, "main", {}};
  ASSERT_TRUE(invoke_handler(call, shell));
  EXPECT_EQ(UI_LANGUAGE, 3);
  EXPECT_EQ(shell.tray().menu(kTrayId), (std::vector<MenuItem>{{"main", "Open main window"},
                                                               {"show", "Show ball"},
                                                               {"toggle", "Start macro"},
                                                               {"quit", "Quit"}}));
  auto unknown = web_host::PageCall{"set_lang", web_host::Json{{"lang", "fr"}}, "main", {}};
  ASSERT_TRUE(invoke_handler(unknown, shell));
  EXPECT_EQ(shell.tray().menu(kTrayId)->front().text, "打开主界面");
}

} // namespace
} // namespace qnvx::app
