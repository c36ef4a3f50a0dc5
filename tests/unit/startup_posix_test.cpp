#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/app_state.h"
#include "app/startup.h"
#include "base/config_dir.h"
#include "child_process.h"
#include "odd_files.h"
#include "program_run.h"

namespace qnvx::app {
namespace {

using testing::FakePlatform;
using testing::headless_run;
using testing::ProgramRun;

// Every file the start reads from the data folder, with the same odd thing in each place: the
// start neither stops nor waits on it, and the log says which file was refused and why.
TEST(Run, OddEntriesInPlaceOfTheDataFilesNeitherStopNorHoldTheStart) {
  const char* files[] = {"config.json", "overlay-pos.json", "window-state.json",
                         "buff-durations.json", "meter-data/boss_ids.json"};
  for (const testing::OddEntry& odd : testing::kOddEntries) {
    SCOPED_TRACE(odd.name);
    std::vector<std::string> paths;
    const auto ran = headless_run([&](FakePlatform&) {
      for (const char* file : files) {
        const auto path = base::config_dir() / file;
        std::filesystem::create_directories(path.parent_path());
        odd.make(path);
        paths.push_back(path.string());
      }
    });
    ASSERT_EQ(ran.code, 0) << ran.output;
    EXPECT_NE(ran.output.find("main resize 1030x1016 logical"), std::string::npos);
    for (const std::string& path : paths) {
      const bool said = std::ranges::any_of(std::views::split(ran.log, '\n'), [&](auto line) {
        const std::string_view text(line.begin(), line.end());
        return text.find(path) != text.npos && text.find(odd.refusal) != text.npos;
      });
      EXPECT_TRUE(said) << path << " in:\n" << ran.log;
    }
  }
}

// A stop signal ends the program as the quit command does, also one that comes while the
// program starts. The signal goes to the whole process, so each case runs in a child.
TEST(Run, StopSignalsRunTheQuitSequenceAndEndWithZero) {
  struct Case {
    const char* name;
    int signal;
    bool while_starting;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM, false},
                        {"SIGINT", SIGINT, false},
                        {"SIGHUP", SIGHUP, false},
                        {"SIGTERM while the program starts", SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::expect_in_child([&c] {
      ProgramRun program;
      RunHooks hooks;
      if (c.while_starting) {
        hooks.build_context = [&c] {
          ::kill(::getpid(), c.signal);
          return build_app_context();
        };
      } else {
        program.when_running([&c](platform::AppShell&) { ::kill(::getpid(), c.signal); });
      }
      app_state().engine.phase = input::EnginePhase::running;
      EXPECT_EQ(program.run(hooks), 0);
      EXPECT_EQ(app_state().engine.phase, input::EnginePhase::idle);
      EXPECT_FALSE(std::filesystem::exists(program.token_file()));
    });
  }
}

} // namespace
} // namespace qnvx::app
