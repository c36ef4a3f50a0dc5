#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings_files.h"
#include "app/startup.h"
#include "base/debug_log.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "log_tail.h"
#include "platform/headless_shell.h"
#include "platform/thread.h"
#include "shell/window_placement.h"
#include "wait_until.h"

namespace qnvx::shell {
namespace {

using namespace std::chrono_literals;
using platform::HeadlessShell;
using platform::Point;
using platform::Unit;
using platform::WindowEvent;

// The calls on a headless shell's windows from `from` on, as "label op detail".
std::vector<std::string> calls_since(const HeadlessShell& shell, std::size_t from) {
  std::vector<std::string> out;
  const auto all = shell.calls();
  for (std::size_t i = from; i < all.size(); ++i)
    out.push_back(all[i].label + " " + all[i].op + " " + all[i].detail);
  return out;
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
      "ball-region", [&](platform::Stop stop) { ball_region_later(shell, 108, stop); });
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
  later = platform::spawn_thread("ball-region",
                                 [&](platform::Stop stop) { ball_region_later(empty, 108, stop); });
  ASSERT_TRUE(fake.clock.run_to_next_wake());
  later.join();
  EXPECT_TRUE(empty.calls().empty()) << "no ball, nothing to do";
}

TEST_F(BallRegionLater, AStopDuringTheWaitLeavesTheShellAlone) {
  auto later = platform::spawn_thread(
      "ball-region", [&](platform::Stop stop) { ball_region_later(shell, 108, stop); });
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
  later.request_stop();
  later.join();
  EXPECT_EQ(shell.calls().size(), 1u) << "only the window's creation";
}

TEST(MainSizeUnsuppress, SizesAreRememberedAgainAfterOneAndAHalfSeconds) {
  testing::FakePlatform fake;
  MAIN_SIZE_SAVE_SUPPRESSED = true;
  auto later = platform::spawn_thread("main-unsuppress",
                                      [](platform::Stop stop) { main_size_unsuppress(stop); });
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
  EXPECT_TRUE(MAIN_SIZE_SAVE_SUPPRESSED);
  fake.clock.advance(std::chrono::milliseconds(1499));
  EXPECT_TRUE(MAIN_SIZE_SAVE_SUPPRESSED);
  fake.clock.advance(std::chrono::milliseconds(1));
  later.join();
  EXPECT_FALSE(MAIN_SIZE_SAVE_SUPPRESSED);
}

TEST_F(BallRegionLater, ClickThroughComesAfterTheWaitAndNotOnceStopped) {
  auto later = platform::spawn_thread(
      "ball-through", [&](platform::Stop stop) { ball_click_through_later(shell, stop); });
  ASSERT_TRUE(fake.clock.wait_for_sleeps(1));
  EXPECT_FALSE(shell.window("ball")->click_through);
  fake.clock.advance(399ms);
  EXPECT_FALSE(shell.window("ball")->click_through);
  fake.clock.advance(1ms);
  later.join();
  EXPECT_TRUE(shell.window("ball")->click_through);

  ASSERT_TRUE(shell.set_click_through("ball", false));
  later = platform::spawn_thread(
      "ball-through", [&](platform::Stop stop) { ball_click_through_later(shell, stop); });
  ASSERT_TRUE(fake.clock.wait_for_sleeps(2));
  later.request_stop();
  later.join();
  EXPECT_FALSE(shell.window("ball")->click_through);
}

// The reactions that remember nothing: they need no memory running.
TEST(WindowEvents, TheMainWindowHidesInsteadOfClosingAndResizedWindowsAreReshaped) {
  testing::FakePlatform fake;
  for (double scale : {1.25, 1.0}) {
    SCOPED_TRACE(scale);
    HeadlessShell shell({}, scale);
    for (const char* label : {"main", "ball", "meter-skill", "meter-history", "sense-buff"}) {
      platform::WindowSpec spec;
      spec.label = label;
      ASSERT_TRUE(shell.create_window(spec));
      ASSERT_TRUE(shell.resize(label, {72, 80, Unit::physical}));
    }
    shell.set_window_event_handler(
        [&shell](const WindowEvent& e) { return on_window_event(shell, e); });
    const std::size_t before = shell.calls().size();
    for (auto [label, kind] : {std::pair{"main", WindowEvent::Kind::close_requested},
                               {"main", WindowEvent::Kind::focus_gained},
                               {"ball", WindowEvent::Kind::resized},
                               {"meter-skill", WindowEvent::Kind::resized},
                               {"meter-history", WindowEvent::Kind::resized},
                               {"sense-buff", WindowEvent::Kind::close_requested}})
      ASSERT_TRUE(shell.send_window_event({label, kind, {}, {}}));
    const std::string radius = scale == 1.0 ? "r10" : "r12";
    EXPECT_EQ(calls_since(shell, before),
              (std::vector<std::string>{"main hide ", "sense-buff set_always_on_top on",
                                        "ball set_region ellipse (0,4 72x72)",
                                        "meter-skill set_region rounded (0,0 73x81) " + radius,
                                        "meter-history set_region rounded (0,0 73x81) " + radius,
                                        "sense-buff close "}))
        << "only the main window is kept";
    EXPECT_TRUE(shell.window_exists("main"));
    EXPECT_FALSE(shell.is_visible("main").value());
    shell.set_window_event_handler(nullptr);
  }
}

// The memory on a headless shell, with the real settings files and state below the fake data
// folder, and debug mode on. The saves of positions and sizes are recorded, once written, with
// the clock's time.
class WindowMemory : public ::testing::Test {
protected:
  struct Save {
    std::string what;
    std::chrono::nanoseconds at;
    bool operator==(const Save&) const = default;
  };

  void SetUp() override {
    fake.single_monitor(1920, 1080, 1040);
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    (void)app::app_state();
    base::DEBUG_MODE = true;
    for (const char* label : {"main", "ball", "meter", "meter-buff"}) {
      platform::WindowSpec spec;
      spec.label = label;
      ASSERT_TRUE(shell.create_window(spec));
    }
    ASSERT_TRUE(shell.resize("ball", {72, 72, Unit::physical}));
    PlacementStore store = app::placement_store();
    store.save_overlay_pos = [this, save = store.save_overlay_pos](std::string_view label, double x,
                                                                   double y) {
      auto saved = save(label, x, y);
      note(fmt::format("{} {},{}", label, x, y));
      return saved;
    };
    store.save_window_state = [this, save = store.save_window_state](double w, double h) {
      save(w, h);
      note(fmt::format("main {}x{}", w, h));
    };
    start_window_memory(shell, std::move(store));
  }
  void TearDown() override {
    stop_window_memory();
    base::DEBUG_MODE = false;
    MAIN_SIZE_SAVE_SUPPRESSED = false;
  }

  void note(std::string what) {
    std::lock_guard lock(mutex_);
    saves_.push_back({std::move(what), platform::clock().monotonic()});
  }
  std::vector<Save> saves() {
    std::lock_guard lock(mutex_);
    return saves_;
  }
  bool logged(std::string_view line) {
    lines_ += log_.read();
    return lines_.find(line) != std::string::npos;
  }
  std::optional<std::array<double, 2>> stored_ball() {
    app::AppState& state = app::app_state();
    std::shared_lock lock(state.config_mutex);
    return state.config.ball_position;
  }

  // The user lets go of a window at a physical position, or gives it a new inner size.
  void drop(std::string_view label, double x, double y) {
    ASSERT_TRUE(shell.move(label, {x, y, Unit::physical}));
    ASSERT_TRUE(
        shell.send_window_event({std::string(label), WindowEvent::Kind::moved, {x, y}, {}}));
  }
  void resize_main(double w, double h) {
    ASSERT_TRUE(shell.resize("main", {w, h, Unit::physical}));
    ASSERT_TRUE(shell.send_window_event({"main", WindowEvent::Kind::resized, {}, {w, h}}));
  }

  // Moves the clock from one wake-up of the memory's thread to the next until `done` holds.
  bool run_clock_until(const std::function<bool()>& done) {
    for (int step = 0; step < 50; ++step) {
      if (testing::wait_until(done, 50ms)) return true;
      if (!fake.clock.run_to_next_wake(2s)) return testing::wait_until(done, 1s);
    }
    return false;
  }

  testing::FakePlatform fake;
  testing::FreshAppState fresh;
  HeadlessShell shell{{}};
  testing::LogTail log_ = testing::LogTail::beside_executable(fake);
  std::string lines_;
  std::mutex mutex_;
  std::vector<Save> saves_;
};

TEST_F(WindowMemory, ADragOfThreeSecondsIsRememberedOnceSixHundredMillisecondsAfterItsLastMove) {
  for (int i = 0; i <= 60; ++i) {
    if (i > 0) fake.clock.advance(50ms);
    drop("meter", 100 + i, 200);
  }
  ASSERT_TRUE(run_clock_until([&] { return !saves().empty(); }));
  EXPECT_EQ(saves(), (std::vector<Save>{{"meter 160,200", 3600ms}}));
  EXPECT_EQ(app::load_overlay_pos("meter"), (std::pair{160.0, 200.0}));
  EXPECT_TRUE(testing::wait_until([&] {
    return logged("[WIN] overlay pos remembered: meter = (160,200) logical (160 , 200) phys");
  })) << lines_;
}

TEST_F(WindowMemory, AMinimisedWindowKeepsItsRememberedPosition) {
  ASSERT_TRUE(app::save_overlay_pos("meter", 300, 200));
  drop("meter", -32000, -32000);
  ASSERT_TRUE(run_clock_until([&] {
    return logged(
        "[WIN] overlay pos ignored (off-screen sentinel): meter = (-32000 , -32000) phys");
  }));
  EXPECT_TRUE(saves().empty());
  EXPECT_EQ(app::load_overlay_pos("meter"), (std::pair{300.0, 200.0}));
}

// Each window has its own generation: the second drop does not cancel the first one's save.
TEST_F(WindowMemory, TwoWindowsDroppedWithinSixHundredMillisecondsAreBothRemembered) {
  const std::size_t slept = fake.clock.sleeps().size();
  drop("meter", 100, 100);
  // The memory's thread asleep until the first save before time moves: a sleep begun after
  // the move would count its 600 ms from there.
  ASSERT_TRUE(fake.clock.wait_for_sleeps(slept + 1));
  fake.clock.advance(300ms);
  drop("meter-buff", 500, 120);
  ASSERT_TRUE(run_clock_until([&] { return saves().size() == 2; }));
  EXPECT_EQ(saves(), (std::vector<Save>{{"meter 100,100", 600ms}, {"meter-buff 500,120", 900ms}}));
  EXPECT_EQ(app::load_overlay_pos("meter"), (std::pair{100.0, 100.0}));
  EXPECT_EQ(app::load_overlay_pos("meter-buff"), (std::pair{500.0, 120.0}));
}

// A placement holds every save off for 0.8 s: its own move event starts none and a pending
// one gives up; a reset of every position cancels what waits.
TEST_F(WindowMemory, TheProgramsOwnPlacementsAndAResetAreNotRemembered) {
  drop("meter", 100, 100);
  fake.clock.advance(300ms);
  place_window(shell, "meter", 700, 500);
  EXPECT_TRUE(SUPPRESS_MOVE_SAVE);
  drop("meter", 700, 500);
  drop("meter-buff", 40, 40);
  ASSERT_TRUE(run_clock_until([] { return !SUPPRESS_MOVE_SAVE; }));
  EXPECT_EQ(fake.clock.monotonic(), 1100ms) << "0.8 s after the placement";
  drop("meter-buff", 50, 60);
  advance_move_generations();
  drop("meter", 80, 90);
  ASSERT_TRUE(run_clock_until([&] { return !saves().empty(); }));
  EXPECT_EQ(saves(), (std::vector<Save>{{"meter 80,90", 1700ms}}));
}

TEST_F(WindowMemory, APlacementKeepsEightPixelsOfTheWindowOnTheScreen) {
  ASSERT_TRUE(shell.resize("meter", {344, 220, Unit::physical}));
  struct Case {
    double x, y;
    Point at;
  };
  for (const Case& c : {Case{5000, 5000, {1912, 1072}}, Case{-5000, -5000, {-336, -212}},
                        Case{300.4, 200.5, {300, 201}}}) {
    place_window(shell, "meter", c.x, c.y);
    EXPECT_EQ(shell.window("meter")->position, c.at) << c.x << "," << c.y;
  }
  HeadlessShell scaled({}, 1.5);
  platform::WindowSpec spec;
  spec.label = "meter";
  ASSERT_TRUE(scaled.create_window(spec));
  place_window(scaled, "meter", 100, 100);
  EXPECT_EQ(scaled.window("meter")->position, (Point{150, 150})) << "at the window's own scale";
}

TEST_F(WindowMemory, ARememberedPositionKeepsEightPixelsOnTheScreen) {
  ASSERT_TRUE(app::save_overlay_pos("meter", -32000, -32000));
  ASSERT_TRUE(app::save_overlay_pos("meter-buff", 100, 50));
  EXPECT_EQ(remembered_position(shell, "meter", 344, 220), (Point{-336, -212, Unit::logical}))
      << "8 pixels show at the top-left corner";
  EXPECT_EQ(remembered_position(shell, "meter-buff", 344, 220), (Point{100, 50, Unit::logical}));
  EXPECT_FALSE(remembered_position(shell, "meter-pvp", 344, 220));
}

// The main window is remembered from 820 × 460 logical up; the meter's save, due after the
// first resize's, shows that one has been weighed.
TEST_F(WindowMemory, TheMainWindowsSizeIsRememberedFromEightTwentyByFourSixty) {
  resize_main(800, 600);
  fake.clock.advance(100ms);
  drop("meter", 10, 20);
  ASSERT_TRUE(run_clock_until([&] { return !saves().empty(); }));
  resize_main(820, 460);
  ASSERT_TRUE(run_clock_until([&] { return saves().size() == 2; }));
  EXPECT_EQ(saves(), (std::vector<Save>{{"meter 10,20", 700ms}, {"main 820x460", 1400ms}}));
  EXPECT_EQ(testing::read_file(base::config_dir() / "window-state.json"),
            R"({"w":820.0,"h":460.0,"v":2})");

  MAIN_SIZE_SAVE_SUPPRESSED = true;
  const std::uint64_t generation = MAIN_RESIZE_GEN;
  resize_main(1000, 700);
  EXPECT_EQ(MAIN_RESIZE_GEN, generation) << "the start's own sizing starts no save";
}

// The ball's position is physical and goes to the settings, without a new configuration
// generation.
TEST_F(WindowMemory, TheBallsSaveSaysWhatBecameOfIt) {
  using O = BallPosSaveOutcome;
  app::AppState& state = app::app_state();
  const std::uint64_t config_generation = state.config_generation;
  const std::uint64_t g = BALL_MOVE_GEN;
  struct Case {
    const char* name;
    Point at;
    std::uint64_t generation;
    bool suppressed;
    O outcome;
    std::optional<std::array<double, 2>> stored;
  };
  const Case cases[] = {
      {"a new position", {500, 400}, g, false, O::Saved, {{500, 400}}},
      {"the same again", {500, 400}, g, false, O::Unchanged, {{500, 400}}},
      {"past the edge", {1900, 1060}, g, false, O::Saved, {{1856, 1016}}},
      {"minimised", {-32000, -32000}, g, false, O::Ignored, {{1856, 1016}}},
      {"a newer move came", {10, 10}, g + 1, false, O::CancelledNewer, {{1856, 1016}}},
      {"a placement came", {10, 10}, g, true, O::CancelledProgrammatic, {{1856, 1016}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(shell.move("ball", c.at));
    SUPPRESS_MOVE_SAVE = c.suppressed;
    EXPECT_EQ(outcome_name(save_ball_position(shell, c.generation)), outcome_name(c.outcome));
    SUPPRESS_MOVE_SAVE = false;
    EXPECT_EQ(stored_ball(), c.stored);
  }
  EXPECT_EQ(state.config_generation, config_generation);
  ASSERT_TRUE(shell.close("ball"));
  EXPECT_EQ(save_ball_position(shell, g), O::Ignored);
}

TEST_F(WindowMemory, APlacementSoonAfterTheBallWasDroppedCancelsItsSave) {
  drop("ball", 300, 300);
  const std::uint64_t generation = BALL_MOVE_GEN;
  fake.clock.advance(300ms);
  place_window(shell, "ball", 20, 20);
  drop("ball", 20, 20);
  EXPECT_EQ(BALL_MOVE_GEN, generation) << "the placement's own move starts no save";
  ASSERT_TRUE(run_clock_until([&] {
    return logged(fmt::format("[BALL] pos not saved: CancelledProgrammatic gen={}", generation));
  }));
  EXPECT_FALSE(stored_ball());
}

TEST_F(WindowMemory, ADroppedBallIsRememberedInPhysicalPixels) {
  drop("ball", 300, 250);
  ASSERT_TRUE(run_clock_until([&] { return stored_ball().has_value(); }));
  EXPECT_EQ(stored_ball(), (std::array<double, 2>{300, 250}));
  EXPECT_EQ(fake.clock.monotonic(), 600ms);
  EXPECT_TRUE(testing::wait_until([&] { return logged("[BALL] pos remembered: (300,250) phys"); }));
}

} // namespace
} // namespace qnvx::shell
