#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/startup.h"
#include "base/config_dir.h"
#include "base/seams.h"
#include "base/ui_jobs.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "loopback_client.h"
#include "meter/combat_state.h"
#include "meter/meter_engine.h"
#include "meter/meter_simulator.h"
#include "own_event_channel.h"
#include "platform/desktop_shell.h"
#include "platform/fake/fake_keyboard_repeat.h"
#include "platform/headless_shell.h"
#include "platform/thread.h"
#include "program_run.h"
#include "shell/ball_commands.h"
#include "wait_until.h"

namespace qnvx::app {
namespace {

using testing::FakePlatform;
using testing::headless_run;
using testing::ProgramRun;

TEST(MainEntry, OnlyTheExactSwitchCleansTheHostsFileAndEnds) {
  struct Case {
    std::vector<std::string_view> args;
    bool cleans;
  };
  const Case cases[] = {
      {{"dps_quenvar", "--cleanup-hosts"}, true},
      {{"dps_quenvar", "--web-port", "5", "--cleanup-hosts"}, true},
      {{"--cleanup-hosts"}, true}, // the program's own path counts too
      {{"dps_quenvar", "--Cleanup-hosts"}, false},
      {{"dps_quenvar", "--cleanup-hostsX"}, false},
      {{"dps_quenvar"}, false},
  };
  for (const auto& c : cases) {
    int cleanups = 0, runs = 0;
    EntryPoints entry{[&] { ++cleanups; },
                      [&](const RunOptions&) {
                        ++runs;
                        return 7;
                      }};
    EXPECT_EQ(main_entry(c.args, entry), c.cleans ? 0 : 7);
    EXPECT_EQ(cleanups, c.cleans ? 1 : 0);
    EXPECT_EQ(runs, c.cleans ? 0 : 1);
  }
}

TEST(MainEntry, AFaultOfTheCommandLinePrintsTheUsageAndEndsWithTwo) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  const Case cases[] = {
      {{"dps_quenvar", "--web-prot", "5000"}, "unknown option '--web-prot'"},
      {{"dps_quenvar", "--web-port", "x"},
       "--web-port needs a port number from 0 to 65535, not 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    int runs = 0;
    EntryPoints entry{[] {},
                      [&](const RunOptions&) {
                        ++runs;
                        return 0;
                      }};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(main_entry(c.args, entry), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dps_quenvar: " + c.error + "\n" + std::string(kUsage));
    EXPECT_EQ(runs, 0);
  }
}

TEST(StartupSizes, TheBallDiameterIsBoundedBeforeAndAfterScaling) {
  struct Case {
    std::optional<double> size;
    double scale;
    std::uint32_t diameter;
  };
  const Case cases[] = {{72, 1.5, 108}, {200, 2.5, 400}, {30, 1.0, 48}, {std::nullopt, 1.25, 90},
                        {72, 1.0, 72},  {201, 1.0, 200}, {60, 0.5, 48}};
  for (const auto& c : cases)
    EXPECT_EQ(shell::ball_diameter(c.size, c.scale), c.diameter)
        << c.size.value_or(-1) << " " << c.scale;
}

TEST(StartupSizes, TheMainWindowFitsTheWorkArea) {
  using S = LogicalSize;
  struct Case {
    const char* name;
    std::optional<S> work_area;
    std::optional<S> remembered;
    S size;
  };
  const Case cases[] = {
      {"no memory", S{1920, 1040}, std::nullopt, S{1030, 1016}},
      {"remembered and large", S{1920, 1040}, S{2000, 1200}, S{1896, 1016}},
      {"small work area", S{800, 600}, std::nullopt, S{820, 576}},
      {"no monitor", std::nullopt, std::nullopt, S{1030, 1057}},
      {"no monitor, small memory", std::nullopt, S{820, 460}, S{820, 480}},
      {"rounded", S{1920, 1080}, S{1029.6, 1000.4}, S{1030, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(main_window_size(c.work_area, c.remembered), c.size);
  }
}

TEST(StartupSizes, TheSenseSwitchNamesWindowsExactly) {
  using V = std::vector<std::string>;
  EXPECT_EQ(sense_open_labels(" both\t"), (V{"sense-buff", "sense-cd"}));
  EXPECT_EQ(sense_open_labels("buff"), V{"sense-buff"});
  EXPECT_EQ(sense_open_labels("cd"), V{"sense-cd"});
  for (auto v : {"BOTH", "buff,cd", "", "  "})
    EXPECT_TRUE(sense_open_labels(v).empty()) << v;
  EXPECT_TRUE(sense_open_labels(std::nullopt).empty());
}

TEST(Run, TheRuntimeCheckTriesBothKeysInOrder) {
  ProgramRun program; // only the user's key answers
  program.fake.web_runtime.set_present({std::string(kWebViewRuntimeKeys[1])});
  program.when_running([](platform::AppShell& shell) { quit_sequence(shell); });
  EXPECT_EQ(program.run(), 0);
  EXPECT_EQ(program.fake.web_runtime.asked().size(), 2u);
  EXPECT_TRUE(program.fake.message_box.shown().empty());
}

TEST(Run, WithoutTheRuntimeAMessageInTheDisplayLanguageEndsWithOne) {
  struct Case {
    std::uint16_t language_id;
    const char* starts;
  };
  for (Case c :
       {Case{0x0412, "필요한 WebView2 Runtime"}, Case{0x0404, "偵測到系統缺少"},
        Case{0x0409, "WebView2 Runtime (a required component)"}, Case{0x0804, "检测到系统缺少"}}) {
    SCOPED_TRACE(c.starts);
    FakePlatform fake;
    fake.web_runtime.set_present({});
    fake.locale.set(c.language_id);
    EXPECT_EQ(run(RunOptions{}), 1);
    UI_LANGUAGE = 0; // the message set the display language
    auto shown = fake.message_box.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "aionTessavo");
    EXPECT_TRUE(shown[0].text.starts_with(c.starts)) << shown[0].text;
    EXPECT_NE(shown[0].text.find("https://"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].icon, platform::MessageIcon::info);
  }
}

TEST(Run, AContextThatFailsToBuildEndsWith101AndOneLine) {
  FakePlatform fake;
  RunHooks hooks;
  hooks.build_context = []() -> AppContext { throw std::runtime_error("window table broken"); };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(RunOptions{}, hooks), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "dps_quenvar: the application context panicked during creation: window table broken\n");
}

TEST(Run, AHeadlessRunTakesTheSetupStepsInOrder) {
  std::string no_host; // why this build, here without a display, has no window host
  const auto ran = headless_run(
      [&](FakePlatform& fake) {
        fake.env.set("QNVX_SENSE_OPEN", " both ");
        auto shell = platform::make_desktop_shell({});
        ASSERT_FALSE(shell.has_value());
        no_host = shell.error();
      },
      true);
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("spawn_hosts_optimizer\n"
                            "init_sound_settings\nspawn_events_feed_worker\n"
                            "spawn_update_check\n"
                            "start_legacy_update_check\n"),
            std::string::npos)
      << ran.output;
  EXPECT_NE(ran.output.find("keyboard repeat 0/31\n"), std::string::npos)
      << "the fastest repeat is set once at every start";
  // Threads started by setup note themselves in their own time; the order of the calls
  // made on the main thread is fixed.
  // init_meter_engine loads the PvE and then the PvP history before the windows are placed.
  EXPECT_NE(ran.output.find("load_history\nload_history\n"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("tray=main,show,toggle,quit\n"), std::string::npos)
      << "the tray is built at setup";
  EXPECT_NE(ran.output.find("hooks=on, removed\n"), std::string::npos)
      << "the hooks run from setup until the program ends";
  for (auto later : {"sense_auto_open sense-buff sense-cd", "capture open tcp and ip",
                     "sense_boot_restore_scheduler"})
    EXPECT_NE(ran.output.find(later), std::string::npos) << later;
  EXPECT_NE(ran.output.find("title=aionTessavo v3.0.53\n"), std::string::npos);
  EXPECT_NE(ran.output.find("[WEB] no window host (" + no_host + "): running headless\n"),
            std::string::npos)
      << "without a window host the program says why it runs headless";
  EXPECT_NE(ran.output.find("ball set_background none;ball set_page_background none;"
                            "ball resize 72x72 physical;main resize 1030x1016 logical;"
                            "main set_title aionTessavo v3.0.53;main show ;main focus ;"),
            std::string::npos)
      << ran.output;
}

TEST(Run, TheBallGoesToItsRememberedPositionKeptOnTheScreen) {
  const auto ran = headless_run([](FakePlatform& fake) {
    const auto dir = *fake.paths.roaming / "DPSQuenvar";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "config.json")
        << R"({"profiles":[],"active_profile":0,"ball_position":[5000.5,300.0]})";
  });
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(
      ran.output.find("ball create ball.html;ball move (1856,300) physical;ball set_background"),
      std::string::npos)
      << ran.output;
}

TEST(Run, TheMainWindowTakesOnlyAUsableRememberedSize) {
  struct Case {
    const char* file;
    const char* resize;
  };
  const Case cases[] = {
      {R"({"w":2000.0,"h":1200.0,"v":2})", "main resize 1896x1016 logical"},
      {R"({"w":900.0,"h":700.0,"v":2})", "main resize 900x700 logical"},
      {R"({"w":2000.0,"h":1200.0,"v":1})", "main resize 1030x1016 logical"},
      {R"({"w":819.0,"h":700.0,"v":2})", "main resize 1030x1016 logical"},
      {R"({"w":900.0,"h":459.0,"v":2})", "main resize 1030x1016 logical"},
      {R"({"w":900.0)", "main resize 1030x1016 logical"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto ran = headless_run([&c](FakePlatform& fake) {
      const auto dir = *fake.paths.roaming / "DPSQuenvar";
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "window-state.json") << c.file;
    });
    ASSERT_EQ(ran.code, 0) << ran.output;
    EXPECT_NE(ran.output.find(c.resize), std::string::npos) << ran.output;
  }
}

TEST(Run, WithTheSimulatorTheMeterRunsAndShowsItsWindow) {
  ProgramRun program;
  program.fake.env.set("QNVX_METER_SIM", "inf");
  std::atomic<bool> shown = false, fed = false;
  program.when_running([&](platform::AppShell& shell) {
    shown = shell.is_visible("meter").value_or(false);
    fed = testing::wait_until([] {
      const meter::MeterStore* store = meter::meter_engine_store();
      return store && store->records_seen.load() > 500 &&
             !meter::meter_simulator_running(*meter::meter_engine());
    });
    quit_sequence(shell);
  });
  EXPECT_EQ(program.run(), 0);
  EXPECT_TRUE(meter::meter_running(*meter::meter_engine()));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(fed);
}

TEST(Run, QuitAppThroughTheBridgeSettlesTheEngineAndEndsWithZero) {
  ProgramRun program;
  std::string reply;
  program.when_running([&](platform::AppShell&) {
    AppState& state = app_state();
    state.engine.phase = input::EnginePhase::running;
    state.current_key.set("F1");
    auto saved = nlohmann::json::parse(testing::read_file(program.token_file()));
    const std::string origin = saved["origin"];
    const auto port = static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
    try {
      auto page = testing::WsClient::open(port, "/bridge?label=main&token=" +
                                                    saved["token"].get<std::string>());
      if (page) reply = (*page)->call("quit_app").dump();
    } catch (const std::exception& e) {
      reply = e.what();
    }
  });
  EXPECT_EQ(program.run(), 0);
  AppState& state = app_state();
  EXPECT_EQ(reply, R"({"id":1,"ok":null})");
  EXPECT_EQ(state.engine.phase, input::EnginePhase::idle);
  EXPECT_FALSE(state.current_key.get());
}

} // namespace
} // namespace qnvx::app
