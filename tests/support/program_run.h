// program_run.h - the whole program run in this process on fakes, and a thread that drives
// it once it runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "base/config_dir.h"
#include "base/seams.h"
#include "base/ui_jobs.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "meter/meter_engine.h"
#include "meter/meter_simulator.h"
#include "own_event_channel.h"
#include "platform/fake/fake_keyboard_repeat.h"
#include "platform/headless_shell.h"
#include "platform/thread.h"

namespace qnvx::testing {

// The whole program run in this process on fakes: a fresh application state and meter
// service (the engine that setup builds belongs to this, and its threads end with it), the
// simulator's switch read afresh from the fake environment, and the event channel free for
// the run's own shell (an earlier test's sink may have bound its shell). Seams noted by
// earlier runs are left out.
struct ProgramRun {
  FakePlatform fake;
  FreshAppState fresh_state;
  meter::ScopedMeterEngine meter{nullptr};
  OwnEventChannel channel;
  const std::size_t seams_before = base::noted_seams().size();
  platform::StoppableThread driver; // declared last: it ends first

  ProgramRun() { meter::forget_meter_simulator_switch(); }
  ~ProgramRun() { meter::forget_meter_simulator_switch(); }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  std::filesystem::path token_file() const { return fake.dir / "token.json"; }

  // The seams noted since this was made.
  std::vector<std::string> seams() const {
    auto all = base::noted_seams();
    return {all.begin() + static_cast<std::ptrdiff_t>(seams_before), all.end()};
  }
  bool noted(std::string_view prefix) const {
    return std::ranges::any_of(seams(),
                               [&](const std::string& s) { return s.starts_with(prefix); });
  }

  // run() ends the process's event loop only through a quit; this drives one from a thread
  // once setup has reached its last steps (the last thread it starts, and the sense task
  // when it is asked for).
  template <typename Body> void when_running(Body body, bool sense_task = false) {
    driver = platform::spawn_thread("", [this, body, sense_task](platform::Stop stop) {
      while (!base::app_handle() || !noted("sense_boot_restore_scheduler") ||
             (sense_task && !noted("sense_auto_open"))) {
        if (stop.stop_requested()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      body(*base::app_handle());
    });
  }

  // Runs the program on an ephemeral port; the driver has ended when this returns.
  int run(const app::RunHooks& hooks = {}) {
    app::RunOptions options;
    options.web_port = 0;
    options.token_file = token_file();
    const int code = app::run(options, hooks);
    driver = platform::StoppableThread();
    return code;
  }
};

// Runs the program headless until setup is done, then quits; its output is what the program
// printed, then the seams it reached, the capture driver's calls, the main window's title
// and the calls on "main" and "ball"; its log is what the data folder's debug log holds.
struct HeadlessRun {
  int code = -1;
  std::string output;
  std::string log;
};
inline HeadlessRun headless_run(const std::function<void(FakePlatform&)>& prepare,
                                bool sense_task = false) {
  ProgramRun program;
  FakePlatform& fake = program.fake;
  platform::FakeKeyboardRepeat repeat;
  fake.single_monitor(1920, 1080, 1040);
  prepare(fake);
  std::string title, calls, tray, hooks;
  program.when_running(
      [&](platform::AppShell& shell) {
        auto& headless = dynamic_cast<platform::HeadlessShell&>(shell);
        hooks = fake.input_hooks.wait_until_hooked() ? "on" : "off";
        // The session supervises the capture on a thread of its own.
        fake.packet_source.wait_until_idle();
        title = headless.title("main").value_or("?");
        for (const auto& item :
             headless.tray().menu("main-tray").value_or(std::vector<platform::MenuItem>{}))
          tray += (tray.empty() ? "" : ",") + item.id;
        for (const auto& c : headless.calls())
          if (c.label == "main" || c.label == "ball")
            calls += c.label + " " + c.op + " " + c.detail + ";";
        app::quit_sequence(shell);
      },
      sense_task);
  ::testing::internal::CaptureStdout();
  HeadlessRun result;
  result.code = program.run();
  result.output = ::testing::internal::GetCapturedStdout();
  for (const auto& s : program.seams())
    result.output += s + "\n";
  for (const auto& r : repeat.applied())
    result.output += fmt::format("keyboard repeat {}/{}\n", r.delay, r.speed);
  for (const auto& c : fake.packet_source.calls())
    result.output += "capture " + c + "\n";
  result.output += "title=" + title + "\ncalls=" + calls + "\ntray=" + tray + "\n";
  result.output +=
      "hooks=" + hooks + (fake.input_hooks.wait_until_unhooked() ? ", removed" : "") + "\n";
  result.log = read_file(base::config_dir() / "debug.log");
  return result;
}

} // namespace qnvx::testing
