#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings_files.h"
#include "base/debug_log.h"
#include "capture/region.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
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

// Each test makes the application state afresh from the settings of its own data folder.
class AppStateTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  testing::FreshAppState fresh;
  void SetUp() override { fs::create_directories(fake.paths.exe.parent_path()); }
};

TEST_F(AppStateTest, IsMadeOnceUnderRacingThreadsFromTheFile) {
  base::AppConfig stored = base::default_app_config();
  stored.debug_mode = true;
  stored.profiles[0].backend = "lghub";
  fs::create_directories(base::config_dir());
  std::ofstream(config_file_path()) << base::serialize_app_config_pretty(stored);
  // Making the state applies the hotkey table, which asks the hooks to renew what they
  // withhold.
  const auto applies = [&] { return fake.input_hooks.renewals(); };
  const auto applies_before = applies();
  std::vector<AppState*> seen(8);
  {
    std::vector<std::jthread> racers;
    for (int i = 0; i < 8; ++i)
      racers.emplace_back([&seen, i] { seen[i] = &app_state(); });
  }
  AppState& state = app_state();
  EXPECT_EQ(applies() - applies_before, 1u) << "made once";
  EXPECT_TRUE(std::ranges::all_of(seen, [&](AppState* s) { return s == &state; }));
  EXPECT_TRUE(base::DEBUG_MODE);
  EXPECT_EQ(state.config.profiles[0].backend, "vendor");
  EXPECT_EQ(memwatch_headers(fake), 1);
  EXPECT_NE(testing::read_file(config_file_path()).find("lghub"), std::string::npos)
      << "making the state never writes the file";
}

TEST_F(AppStateTest, SetDebugModeRaisesTheGenerationEvenWhenTheSaveFails) {
  std::vector<std::string> events;
  platform::HeadlessShell shell({{}, [&](std::string_view e, std::string_view) -> Status {
                                   events.emplace_back(e);
                                   return {};
                                 }});
  AppState& state = app_state();
  ASSERT_TRUE(set_debug_mode(shell, true));
  EXPECT_EQ(events, std::vector<std::string>{"config-changed"});
  EXPECT_TRUE(load_config().debug_mode);
  EXPECT_EQ(state.config_generation, 1u);
  // Now the data folder cannot be made: the change stays, nothing is announced.
  fs::remove_all(base::config_dir());
  fs::create_directories(fake.paths.roaming->parent_path());
  fs::remove_all(*fake.paths.roaming);
  std::ofstream(*fake.paths.roaming) << "blocks the folder";
  auto failed = set_debug_mode(shell, false);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("创建配置目录失败: ")) << failed.error();
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(state.config_generation, 2u);
  EXPECT_FALSE(base::DEBUG_MODE);
  EXPECT_FALSE(state.config.debug_mode);
  EXPECT_EQ(memwatch_headers(fake), 1);
  (void)set_debug_mode(shell, true);
  (void)set_debug_mode(shell, true); // already on: no second header
  EXPECT_EQ(memwatch_headers(fake), 2);
}

TEST_F(AppStateTest, ConcurrentChangesLeaveTheNewestSettingsInTheFile) {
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
  EXPECT_EQ(state.config_generation, 200u);
  EXPECT_EQ(load_config(), state.config);
}

TEST_F(AppStateTest, AResetStateIsMadeAgainFromTheFileAndDecidesTheRegionAgain) {
  fs::create_directories(base::config_dir());
  base::AppConfig stored = base::default_app_config();
  stored.region_override = "tw";
  std::ofstream(config_file_path()) << base::serialize_app_config_pretty(stored);
  EXPECT_EQ(app_state().config.region_override, "tw");
  EXPECT_EQ(capture::game_region(), capture::GameRegion::Tw);
  stored.region_override = "global";
  std::ofstream(config_file_path()) << base::serialize_app_config_pretty(stored);
  (void)change_settings([](base::AppConfig& c) { c.chat_max_len = 9; });
  reset_app_state();
  EXPECT_FALSE(capture::game_region());
  AppState& again = app_state();
  EXPECT_EQ(again.config_generation, 0u);
  EXPECT_EQ(again.config.region_override, "global");
  EXPECT_EQ(again.config.chat_max_len, stored.chat_max_len);
  EXPECT_EQ(capture::game_region(), capture::GameRegion::Global);
}

} // namespace
} // namespace qnvx::app
