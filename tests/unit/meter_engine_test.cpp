#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "child_process.h"
#include "meter/combat_state.h"
#include "meter/meter_engine.h"
#include "run_command.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::FakePlatform;
using testing::run_command;
using testing::run_in_child;
using web_host::Json;

// The published engine's settings in one line.
std::string settings_line() {
  return meter_engine()->store->with_state([](const CombatState& s) {
    return fmt::format("boss={} muzhuang={} hide={} pvp={} count={} possible_boss={} "
                       "no_auto_reset={} party={}",
                       s.boss_only, s.my_muzhuang_only, s.hide_unknown, s.pvp_mode_on,
                       s.max_player_count, s.show_possible_boss, s.no_auto_reset, s.party_only);
  });
}

// The engine exists once per process, so every case runs in a child of its own.
TEST(MeterSettings, FiltersPushedBeforeTheEngineExistsAreAppliedWhenItIsBuilt) {
  struct Case {
    std::optional<Json> count; // none: the key is left out
    std::size_t stored;
  };
  const Case cases[] = {
      {0, 5}, {5, 5}, {6, 6}, {20, 20}, {21, 20}, {nullptr, 10}, {std::nullopt, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count ? c.count->dump() : "absent");
    // In a child: what is tested is the once-per-process publication and the parked settings.
    auto child = run_in_child([&] {
      FakePlatform fake;
      Json args = {{"bossOnly", true},  {"myMuzhuangOnly", false},   {"hideUnknownPlayers", true},
                   {"pvpModeOn", true}, {"showPossibleBoss", false}, {"noAutoReset", true},
                   {"partyOnly", true}};
      if (c.count) args["maxPlayerCount"] = *c.count;
      auto reply = run_command("meter_set_filters", args);
      if (!reply || meter_engine()) return 2;
      init_meter_engine();
      std::printf("%s reply=%s\n", settings_line().c_str(), reply->dump().c_str());
      return 0;
    });
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child.output, fmt::format("boss=true muzhuang=false hide=true pvp=false count={} "
                                        "possible_boss=false no_auto_reset=true party=false "
                                        "reply=null\n",
                                        c.stored));
  }
}

TEST(MeterSettings, PushesAfterStartUpGoStraightIntoTheCombatState) {
  // In a child: what is tested is the once-per-process publication and the parked settings.
  auto child = run_in_child([] {
    FakePlatform fake;
    const auto log = testing::log_beside_executable(fake);
    init_meter_engine();
    std::printf("%s\n", settings_line().c_str());
    (void)run_command("meter_set_filters", {{"bossOnly", false},
                                            {"myMuzhuangOnly", true},
                                            {"hideUnknownPlayers", false},
                                            {"pvpModeOn", true},
                                            {"maxPlayerCount", 7},
                                            {"showPossibleBoss", false},
                                            {"noAutoReset", true},
                                            {"partyOnly", true}});
    std::printf("%s\n", settings_line().c_str());
    // Left out or null, the last three keep their values.
    (void)run_command("meter_set_filters", {{"bossOnly", true},
                                            {"myMuzhuangOnly", true},
                                            {"hideUnknownPlayers", true},
                                            {"showPossibleBoss", nullptr},
                                            {"noAutoReset", nullptr}});
    std::printf("%s\n", settings_line().c_str());
    auto refused = run_command("meter_set_filters", {{"bossOnly", true}});
    std::printf("---\n%s\n", refused ? "accepted" : refused.error().c_str());
    std::printf("%s", testing::read_file(log).c_str());
    return 0;
  });
  ASSERT_EQ(child.exit_code, 0) << child.output;
  const std::string& out = child.output;
  EXPECT_EQ(out.substr(0, out.find("---\n")),
            "boss=false muzhuang=false hide=false pvp=false count=10 possible_boss=true "
            "no_auto_reset=false party=false\n"
            "boss=false muzhuang=true hide=false pvp=false count=7 possible_boss=false "
            "no_auto_reset=true party=false\n"
            "boss=true muzhuang=true hide=true pvp=false count=10 possible_boss=false "
            "no_auto_reset=true party=false\n");
  for (const char* line :
       {"invalid args `myMuzhuangOnly` for command `meter_set_filters`: ",
        "ms] [METER] no_auto_reset not pushed by frontend on init -> default false "
        "(认主照旧清空)\n",
        "ms] [METER-PVP] 忽略前端 pvp_mode_on=true → 恒 false（该开关已废弃；PVP "
        "数据独立记录，打玩家的伤害不进普通水表）\n",
        "ms] [METER] filters set: boss_only=false my_muzhuang_only=true hide_unknown=false "
        "pvp_mode_on=false max_player_count=7 pvp_build=pvp25-2026-11-20\n",
        "ms] [METER-PARTY] party_only=true 被忽略 → 恒定 false（「只看队友」已永久关闭, "
        "2026-10-17 用户拍板）\n",
        "ms] [METER] no_auto_reset config set: true (认主将不再清空水表)\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(MeterSettings, TheFilterLineIsWrittenWithDebugModeOff) {
  // In a child: what is tested is the once-per-process publication and the parked settings.
  auto child = run_in_child([] {
    FakePlatform fake;
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    set_meter_filters(true, true, true, false, 3);
    std::printf("%s", testing::read_file(fake.paths.exe.parent_path() / "debug.log").c_str());
    return 0;
  });
  EXPECT_NE(child.output.find("ms] [METER] filters set: boss_only=true my_muzhuang_only=true "
                              "hide_unknown=true pvp_mode_on=false max_player_count=5 "
                              "pvp_build=pvp25-2026-11-20\n"),
            std::string::npos)
      << child.output;
}

// Regression (issue 17): a setter that found no engine parked its value after init had read
// the parked values, and the value never reached the combat state.
TEST(MeterSettings, APushMadeWhileTheEngineIsBuiltIsNeverLost) {
  // In a child: what is tested is the once-per-process publication and the parked settings.
  auto child = run_in_child([] {
    FakePlatform fake;
    bool last = false;
    std::thread pusher([&] {
      // Pushes until the engine is there; the last push may have found it missing.
      do {
        last = !last;
        set_no_auto_reset(last);
      } while (!meter_engine());
    });
    init_meter_engine();
    pusher.join();
    const bool stored =
        meter_engine()->store->with_state([](const CombatState& s) { return s.no_auto_reset; });
    return stored == last ? 0 : 2;
  });
  EXPECT_EQ(child.exit_code, 0) << child.output;
}

TEST(MeterSettings, TheFocusActorReportsWhetherItChanged) {
  struct Step {
    std::optional<std::uint32_t> actor;
    bool changed;
  };
  const Step steps[] = {
      {std::nullopt, false}, {7, true}, {7, false}, {8, true}, {std::nullopt, true},
      {std::nullopt, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.actor ? std::to_string(*step.actor) : "none");
    EXPECT_EQ(set_focus_actor(step.actor), step.changed);
    EXPECT_EQ(current_focus_actor(), step.actor);
  }
}

} // namespace
} // namespace qnvx::meter
