#include <thread>

#include <gtest/gtest.h>

#include "platform/headless_shell.h"

namespace qnvx::platform {
namespace {

WindowSpec spec(std::string label) {
  WindowSpec s;
  s.label = std::move(label);
  s.page = "meter.html";
  s.width = 344;
  s.height = 220;
  s.visible = false;
  return s;
}

TEST(HeadlessShell, WindowsAreRecordsAndEveryCallIsRecorded) {
  std::vector<std::string> events;
  HeadlessShell shell({[](std::string_view label, std::string_view page) {
                         return std::string(page) + "?label=" + std::string(label);
                       },
                       [&](std::string_view e, std::string_view p) -> Status {
                         events.push_back(std::string(e) + " " + std::string(p));
                         return {};
                       }},
                      1.5);
  ASSERT_TRUE(shell.create_window(spec("meter")));
  EXPECT_FALSE(shell.create_window(spec("meter")));
  ASSERT_TRUE(shell.move("meter", {100, 50, Unit::logical}));
  ASSERT_TRUE(shell.resize("meter", {300, 200, Unit::physical}));
  ASSERT_TRUE(shell.set_title("meter", "aionTessavo 实时伤害"));
  ASSERT_TRUE(shell.set_background("meter", Surface::page, std::nullopt));
  ASSERT_TRUE(shell.show("meter"));
  shell.emit("meter-snapshot", "{}");

  auto w = shell.window("meter");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->url, "meter.html?label=meter");
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->position, (Point{150, 75, Unit::physical}));
  EXPECT_EQ(w->size, (Extent{300, 200, Unit::physical}));
  EXPECT_EQ(*shell.title("meter"), "aionTessavo 实时伤害");
  EXPECT_EQ(*shell.scale_factor("meter"), 1.5);
  EXPECT_EQ(events, std::vector<std::string>{"meter-snapshot {}"});

  std::vector<std::string> seen;
  for (auto& c : shell.calls())
    seen.push_back(c.label + " " + c.op + " " + c.detail);
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "meter create meter.html", "meter move (100,50) logical",
                "meter resize 300x200 physical", "meter set_title aionTessavo 实时伤害",
                "meter set_page_background none", "meter show ", "* emit meter-snapshot {}"}));
}

TEST(HeadlessShell, OverlayFlagsAndShapesAreRecorded) {
  HeadlessShell shell({});
  ASSERT_TRUE(shell.create_window(spec("ball")));
  const WindowRegion circle{WindowRegion::Shape::ellipse, {0, 4, 72, 72}, 0};
  ASSERT_TRUE(shell.set_always_on_top("ball", true));
  ASSERT_TRUE(shell.set_click_through("ball", true));
  ASSERT_TRUE(shell.set_region("ball", circle));
  ASSERT_TRUE(shell.set_region("ball", {WindowRegion::Shape::rounded, {0, 0, 73, 81}, 10}));
  ASSERT_TRUE(shell.set_region("ball", {}));
  ASSERT_TRUE(shell.set_click_through("ball", false));
  ASSERT_TRUE(shell.show_without_focus("ball"));

  auto w = shell.window("ball");
  EXPECT_TRUE(w->always_on_top);
  EXPECT_FALSE(w->click_through);
  EXPECT_EQ(w->region, WindowRegion{});
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(*shell.outer_size("ball"), (Extent{344, 220, Unit::physical}));
  std::vector<std::string> seen;
  for (auto& c : shell.calls())
    seen.push_back(c.op + " " + c.detail);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "create meter.html", "set_always_on_top on", "set_click_through on",
                      "set_region ellipse (0,4 72x72)", "set_region rounded (0,0 73x81) r10",
                      "set_region none", "set_click_through off", "show_without_focus "}));
}

TEST(HeadlessShell, WindowEventsReachTheHandlerAndAPreventedCloseKeepsTheWindow) {
  HeadlessShell shell({});
  ASSERT_TRUE(shell.create_window(spec("main")));
  ASSERT_TRUE(shell.create_window(spec("meter")));
  std::vector<std::string> seen;
  shell.set_window_event_handler([&](const WindowEvent& e) {
    seen.push_back(e.label + " " + std::to_string(static_cast<int>(e.kind)));
    return e.label == "main";
  });
  EXPECT_TRUE(shell.send_window_event({"main", WindowEvent::Kind::close_requested, {}, {}}));
  EXPECT_TRUE(shell.window_exists("main"));
  EXPECT_TRUE(shell.send_window_event({"meter", WindowEvent::Kind::close_requested, {}, {}}));
  EXPECT_FALSE(shell.window_exists("meter"));
  EXPECT_TRUE(shell.send_window_event({"main", WindowEvent::Kind::focus_gained, {}, {}}));
  EXPECT_FALSE(shell.send_window_event({"chat", WindowEvent::Kind::moved, {}, {}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"main 2", "meter 2", "main 3"}));
}

TEST(HeadlessShell, TheTrayRecordsItsMenuAndPlaysClicks) {
  HeadlessShell shell({});
  std::vector<std::string> clicks;
  TrayHandlers handlers{[&] { clicks.push_back("left"); },
                        [&](std::string_view id) { clicks.push_back(std::string(id)); }};
  TraySpec tray{"main-tray", {}, "", {{"main", "打开主界面"}, {"quit", "退出"}}};
  ASSERT_TRUE(shell.tray().create(tray, handlers));
  EXPECT_EQ(shell.tray().create(tray, handlers).error(),
            "a tray icon with the id main-tray already exists");
  EXPECT_TRUE(shell.tray().click("main-tray"));
  EXPECT_TRUE(shell.tray().choose("main-tray", "quit"));
  EXPECT_FALSE(shell.tray().choose("main-tray", "show")) << "not on this menu";

  ASSERT_TRUE(shell.tray().set_menu("main-tray", {{"show", "Show ball"}, {"quit", "Quit", false}}));
  EXPECT_TRUE(shell.tray().choose("main-tray", "show"));
  EXPECT_FALSE(shell.tray().choose("main-tray", "quit")) << "disabled";
  EXPECT_EQ(shell.tray().set_menu("other", {}).error(), "tray icon not found: other");
  EXPECT_FALSE(shell.tray().click("other"));
  EXPECT_FALSE(shell.tray().exists("other"));

  EXPECT_EQ(clicks, (std::vector<std::string>{"left", "quit", "show"}));
  EXPECT_EQ(shell.tray().menu("main-tray")->size(), 2u);
  std::vector<std::string> seen;
  for (auto& c : shell.calls())
    seen.push_back(c.label + " " + c.op + " " + c.detail);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "main-tray tray_create main=打开主界面, quit=退出",
                      "main-tray tray_set_menu show=Show ball, quit=Quit (disabled)"}));
}

TEST(HeadlessShell, CallsOnAMissingWindowFailAndAreNotRecorded) {
  HeadlessShell shell({});
  EXPECT_EQ(shell.show("ball").error(), "window not found: ball");
  EXPECT_EQ(shell.set_region("ball", {}).error(), "window not found: ball");
  EXPECT_FALSE(shell.set_click_through("ball", true));
  EXPECT_FALSE(shell.is_visible("ball"));
  EXPECT_FALSE(shell.scale_factor("ball"));
  EXPECT_TRUE(shell.calls().empty());
  ASSERT_TRUE(shell.create_window(spec("ball")));
  ASSERT_TRUE(shell.close("ball"));
  EXPECT_FALSE(shell.window_exists("ball"));
}

TEST(HeadlessShell, TheRecordKeepsOnlyTheNewestCallsByCountAndByBytes) {
  struct Case {
    const char* name;
    std::size_t calls;
    std::size_t detail_bytes;
  };
  const Case cases[] = {
      {"many small calls", HeadlessShell::kCallsKept + 10, 8},
      {"large calls", 40, 1u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessShell shell({});
    for (std::size_t i = 0; i < c.calls; ++i)
      shell.emit("e", std::to_string(i) + std::string(c.detail_bytes, ' '));
    const auto calls = shell.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_LE(calls.size(), HeadlessShell::kCallsKept);
    std::size_t bytes = 0;
    for (const auto& call : calls)
      bytes += call.detail.size();
    EXPECT_LE(bytes, HeadlessShell::kRecordBytesKept);
    EXPECT_TRUE(calls.back().detail.starts_with("e " + std::to_string(c.calls - 1) + " "))
        << "the newest is kept";
    const std::size_t first = c.calls - calls.size();
    EXPECT_TRUE(calls.front().detail.starts_with("e " + std::to_string(first) + " "))
        << "the oldest go first";
  }
}

TEST(HeadlessShell, AShellWithoutADisplayRecordsEmitsWithoutTheirPayloads) {
  std::vector<std::string> broadcast;
  HeadlessShell shell({{},
                       [&](std::string_view event, std::string_view payload) -> Status {
                         broadcast.push_back(std::string(event) + " " + std::string(payload));
                         return {};
                       }},
                      1.0, HeadlessShell::EmitRecord::event_only);
  ASSERT_TRUE(shell.emit("meter-snapshot", std::string(1u << 20, ' ')));
  ASSERT_EQ(shell.calls().size(), 1u);
  EXPECT_EQ(shell.calls()[0].detail, "meter-snapshot");
  ASSERT_EQ(broadcast.size(), 1u) << "the pages still get the whole payload";
  EXPECT_EQ(broadcast[0].size(), std::string("meter-snapshot ").size() + (1u << 20));
}

TEST(HeadlessShell, TheLoopRunsWorkInOrderThenTheExitEvent) {
  HeadlessShell shell({});
  std::vector<std::string> order;
  auto code = shell.run(
      [&]() -> Status {
        order.push_back("setup");
        shell.dispatch([&] { order.push_back("one"); });
        shell.dispatch([&] {
          order.push_back("two");
          EXPECT_TRUE(shell.request_exit(7));
        });
        return {};
      },
      [&](const RunEvent& e) { order.push_back("exit " + std::to_string(e.exit_code)); });
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"setup", "one", "two", "exit 7"}));
  EXPECT_FALSE(shell.dispatch([] {})) << "the loop has ended";
  EXPECT_FALSE(shell.request_exit(0));
}

TEST(HeadlessShell, ASetupErrorEndsTheLoop) {
  HeadlessShell shell({});
  auto code = shell.run([]() -> Status { return fail("tray failed"); }, {});
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "tray failed");
}

TEST(HeadlessShell, OtherThreadsReachTheLoop) {
  HeadlessShell shell({});
  std::jthread other([&] {
    for (int i = 0; i < 100; ++i)
      shell.dispatch([] {});
    shell.request_exit(3);
  });
  EXPECT_EQ(shell.run({}, {}).value_or(-1), 3);
}

} // namespace
} // namespace qnvx::platform
