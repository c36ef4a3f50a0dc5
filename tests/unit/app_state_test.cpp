#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings_files.h"
#include "base/debug_log.h"
#include "base/seams.h"
#include "child_process.h"
#include "fake_platform.h"
#include "platform/headless_shell.h"

namespace qnvx::app {
namespace {

namespace fs = std::filesystem;

// Headers written to the memory log beside the executable.
int memwatch_headers(testing::FakePlatform& fake) {
  const std::string log = testing::read_file(fake.paths.exe.parent_path() / "memwatch.log");
  int n = 0;
  for (auto at = log.find("# memwatch v2"); at != std::string::npos;
       at = log.find("# memwatch v2", at + 1))
    ++n;
  return n;
}

TEST(AppState, TheActiveProfileIsClampedToTheLast) {
  base::AppConfig config = base::default_app_config();
  EXPECT_EQ(&active_profile(config), &config.profiles[0]);
  config.profiles.resize(3);
  config.profiles[2].name = "third";
  config.active_profile = 7;
  EXPECT_EQ(active_profile(config).name, "third");
}

// APP_STATE is process-wide and made once, so each scenario runs in a fresh child.
TEST(AppState, IsMadeOnceUnderRacingThreadsFromTheFile) {
  auto child = testing::run_in_child([] {
    testing::FakePlatform fake;
    fs::create_directories(fake.paths.exe.parent_path());
    base::AppConfig stored = base::default_app_config();
    stored.debug_mode = true;
    stored.profiles[0].backend = "lghub";
    fs::create_directories(base::config_dir());
    std::ofstream(config_file_path()) << base::serialize_app_config_pretty(stored);
    std::vector<AppState*> seen(8);
    {
      std::vector<std::jthread> racers;
      for (int i = 0; i < 8; ++i)
        racers.emplace_back([&seen, i] { seen[i] = &app_state(); });
    }
    int made = 0;
    for (const auto& s : base::noted_seams())
      made += s == "repair_hotkey_bindings";
    AppState& state = app_state();
    std::printf("made=%d debug=%d backend=%s header=%d\n", made, int(base::DEBUG_MODE.load()),
                state.config.profiles[0].backend.c_str(), memwatch_headers(fake));
    const bool same = std::ranges::all_of(seen, [&](AppState* s) { return s == &state; });
    const bool file_kept =
        testing::read_file(config_file_path()).find("lghub") != std::string::npos;
    return same && made == 1 && file_kept ? 0 : 1;
  });
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("made=1 debug=1 backend=vendor header=1"), std::string::npos)
      << child.output;
}

TEST(AppState, SetDebugModeRaisesTheGenerationEvenWhenTheSaveFails) {
  auto child = testing::run_in_child([] {
    testing::FakePlatform fake;
    fs::create_directories(fake.paths.exe.parent_path());
    std::vector<std::string> events;
    platform::HeadlessShell shell({{}, [&](std::string_view e, std::string_view) -> Status {
                                     events.emplace_back(e);
                                     return {};
                                   }});
    AppState& state = app_state();
    auto ok = set_debug_mode(shell, true);
    const bool saved = ok && events.size() == 1 && events[0] == "config-changed" &&
                       load_config().debug_mode && state.config_generation == 1;
    // Now the data folder cannot be made: the change stays, nothing is announced.
    fs::remove_all(base::config_dir());
    fs::create_directories(fake.paths.roaming->parent_path());
    fs::remove_all(*fake.paths.roaming);
    std::ofstream(*fake.paths.roaming) << "blocks the folder";
    auto failed = set_debug_mode(shell, false);
    std::printf("failed=%s\n", failed ? "" : failed.error().c_str());
    const bool kept = !failed && failed.error().starts_with("创建配置目录失败: ") &&
                      events.size() == 1 && state.config_generation == 2 && !base::DEBUG_MODE &&
                      !state.config.debug_mode;
    const int headers = memwatch_headers(fake);
    (void)set_debug_mode(shell, true);
    (void)set_debug_mode(shell, true); // already on: no second header
    const int headers_after = memwatch_headers(fake);
    std::printf("saved=%d kept=%d headers=%d,%d\n", saved, kept, headers, headers_after);
    return saved && kept && headers == 1 && headers_after == 2 ? 0 : 1;
  });
  EXPECT_EQ(child.exit_code, 0) << child.output;
}

TEST(AppState, ConcurrentChangesLeaveTheNewestSettingsInTheFile) {
  auto child = testing::run_in_child([] {
    testing::FakePlatform fake;
    platform::HeadlessShell shell({});
    {
      std::vector<std::jthread> changers;
      for (int t = 0; t < 8; ++t)
        changers.emplace_back([&shell, t] {
          for (int i = 0; i < 25; ++i)
            (void)change_and_save_settings(shell, [t](base::AppConfig& c) {
              c.chat_max_len = c.chat_max_len + 1;
              c.chat_presets.push_back(std::to_string(t));
            });
        });
    }
    AppState& state = app_state();
    const base::AppConfig on_disk = load_config();
    std::printf("generation=%llu memory=%llu disk=%llu\n",
                (unsigned long long)state.config_generation.load(),
                (unsigned long long)state.config.chat_max_len,
                (unsigned long long)on_disk.chat_max_len);
    return on_disk == state.config && state.config_generation == 200 ? 0 : 1;
  });
  EXPECT_EQ(child.exit_code, 0) << child.output;
}

} // namespace
} // namespace qnvx::app
