#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "chat_scene.h"
#include "input/chat_flags.h"
#include "input/hotkey_simulator.h"
#include "meter/meter_engine.h"
#include "platform/thread.h"
#include "wait_until.h"

namespace qnvx::input {
namespace {

using testing::EngineScene;
using Events = EngineScene::Events;

TEST(HotkeySimulatorSwitch, OnlyBothVariablesExactlyOneSwitchItOn) {
  struct Case {
    std::optional<std::string> sim, debug;
    bool on;
  };
  const Case cases[] = {
      {"1", "1", true},
      {"1", std::nullopt, false},
      {"1", "true", false},
      {"true", "1", false},
      {std::nullopt, "1", false},
      {" 1", "1", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    platform::FakeEnv env;
    if (c.sim) env.set("QNVX_HOTKEY_SIM", *c.sim);
    if (c.debug) env.set("QNVX_DEBUG", *c.debug);
    EXPECT_EQ(hotkey_simulator_switch(env), c.on)
        << c.sim.value_or("unset") << " / " << c.debug.value_or("unset");
  }
}

// The simulator's thread over a chat scene in debug mode, with the shell's main loop running
// for the window jobs and the command file beside the fake executable; poll() lets the
// simulator take exactly one more look at the file.
struct SimScene {
  testing::ChatScene chat;
  EngineScene& scene = chat.scene;
  std::filesystem::path file = scene.fake.paths.exe.parent_path() / kHotkeySimFile;
  std::size_t sleeps = 1;
  std::thread loop{[this] { (void)scene.shell.run({}, {}); }};
  platform::StoppableThread sim;

  ~SimScene() {
    sim = {};
    scene.shell.request_exit(0);
    loop.join();
  }
  SimScene(const SimScene&) = delete;
  SimScene& operator=(const SimScene&) = delete;

  SimScene() {
    scene.debug_mode();
    platform::WindowSpec meter;
    meter.label = "meter";
    meter.visible = false;
    EXPECT_TRUE(scene.shell.create_window(meter));
    sim = platform::spawn_thread("", [](platform::Stop stop) { run_hotkey_simulator(stop); });
    EXPECT_TRUE(scene.fake.clock.wait_for_sleeps(sleeps));
  }
  void write(std::string_view text) { std::ofstream(file, std::ios::binary) << text; }
  std::string content() const { return testing::read_file(file); }
  void poll() {
    ASSERT_TRUE(scene.fake.clock.run_to_next_wake());
    ASSERT_TRUE(scene.fake.clock.wait_for_sleeps(++sleeps));
  }
  bool meter_shown() { return scene.shell.is_visible("meter").value_or(false); }
};

TEST(HotkeySimulator, ItLooksAtTheFileEvery300Ms) {
  SimScene sim;
  sim.poll();
  sim.poll();
  for (const auto sleep : sim.scene.fake.clock.sleeps())
    EXPECT_EQ(sleep, std::chrono::milliseconds(300));
}

TEST(HotkeySimulator, ATrimmedLowerCaseLetterRunsItsActionOnceAndLeavesTheFileEmpty) {
  SimScene sim;
  sim.write(" h\n");
  sim.poll();
  EXPECT_EQ(sim.content(), "");
  EXPECT_TRUE(testing::wait_until([&] { return sim.meter_shown(); }));
  sim.poll();
  EXPECT_TRUE(sim.meter_shown()) << "the emptied file runs nothing again";
  EXPECT_EQ(
      testing::count_occurrences(sim.scene.log.read(), "[HOTKEY] meter-overlay 命中 key=H (sim)"),
      1u);
  (void)sim.scene.events();

  sim.write("L");
  sim.poll();
  EXPECT_EQ(sim.scene.events(), (Events{R"(meter-hotkey-lock "")"}));
  EXPECT_NE(sim.scene.log.read().find("[HOTKEY] meter-lock 命中 key=L (sim)"), std::string::npos);

  sim.write("c");
  sim.poll();
  EXPECT_TRUE(CHAT_WINDOW_OPEN) << "the chat hotkey's action";
  EXPECT_NE(sim.scene.log.read().find("[HOTKEY] chat 命中 key=C (sim)"), std::string::npos);
}

TEST(HotkeySimulator, AnyOtherTextIsLoggedAsUnknownAndEmptied) {
  SimScene sim;
  sim.write("lr");
  sim.poll();
  EXPECT_EQ(sim.content(), "");
  const std::string lines = sim.scene.log.read();
  EXPECT_NE(lines.find("[HOTKEY] sim unknown key: LR"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("命中 key="), std::string::npos) << "neither L nor R ran: " << lines;
  EXPECT_EQ(sim.scene.events(), Events{});
}

TEST(HotkeySimulator, AnEmptyOrBlankFileIsLeftUntouchedAndRunsNothing) {
  SimScene sim;
  for (std::string_view text : {"", " \t\r\n"}) {
    sim.write(text);
    const auto written = std::filesystem::last_write_time(sim.file);
    sim.poll();
    EXPECT_EQ(sim.content(), text);
    EXPECT_EQ(std::filesystem::last_write_time(sim.file), written);
  }
  EXPECT_EQ(sim.scene.log.read().find("[HOTKEY]"), std::string::npos);
}

TEST(HotkeySimulator, ResetBeforeTheMeterExistsOnlyWritesItsLine) {
  if (meter::meter_engine()) GTEST_SKIP() << "an earlier test of this process made the meter";
  SimScene sim;
  sim.write("R");
  sim.poll();
  EXPECT_EQ(sim.content(), "");
  EXPECT_NE(sim.scene.log.read().find("[HOTKEY] meter-reset 命中 key=R (sim)"), std::string::npos);
  EXPECT_EQ(meter::meter_engine(), nullptr);
  EXPECT_EQ(sim.scene.events(), Events{}) << "no empty meter is announced";
}

TEST(HotkeySimulator, SSendsTheSelfTestLineToTheGameWindowAndLogsTheResult) {
  SimScene sim;
  sim.chat.open_over_game();
  ASSERT_TRUE(sim.scene.run_until([] { return CHAT_WINDOW_OPEN.load(); }));
  sim.write("s");
  std::string lines;
  EXPECT_TRUE(sim.scene.run_until([&] {
    lines += sim.scene.log.read();
    return lines.find("[CHAT] sim send result=") != std::string::npos;
  }));
  EXPECT_NE(lines.find("[HOTKEY] chat send (sim)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[CHAT] sim send result=Ok(())"), std::string::npos) << lines;
  EXPECT_EQ(sim.content(), "");
  EXPECT_TRUE(testing::wait_until([] { return !CHAT_SENDING.load(); }));
}

} // namespace
} // namespace qnvx::input
