#include <atomic>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "meter/combat_state.h"
#include "meter/meter_engine.h"
#include "run_command.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using testing::FakePlatform;
using testing::run_command;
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

// The fake platform and a fresh meter service without an engine, with the debug mode put
// back.
class MeterSettings : public ::testing::Test {
protected:
  FakePlatform fake;
  ScopedMeterEngine service{nullptr};

  void TearDown() override { base::DEBUG_MODE = false; }
};

TEST_F(MeterSettings, FiltersPushedBeforeTheEngineExistsAreAppliedWhenItIsBuilt) {
  struct Case {
    std::optional<Json> count; // none: the key is left out
    std::size_t stored;
  };
  const Case cases[] = {
      {0, 5}, {5, 5}, {6, 6}, {20, 20}, {21, 20}, {nullptr, 10}, {std::nullopt, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count ? c.count->dump() : "absent");
    const ScopedMeterEngine fresh(nullptr);
    Json args = {{"bossOnly", true},  {"myMuzhuangOnly", false},   {"hideUnknownPlayers", true},
                 {"pvpModeOn", true}, {"showPossibleBoss", false}, {"noAutoReset", true},
                 {"partyOnly", true}};
    if (c.count) args["maxPlayerCount"] = *c.count;
    const auto reply = run_command("meter_set_filters", args);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(web_host::value_text(*reply), "null");
    ASSERT_FALSE(meter_engine());
    init_meter_engine();
    EXPECT_EQ(settings_line(), fmt::format("boss=true muzhuang=false hide=true pvp=false count={} "
                                           "possible_boss=false no_auto_reset=true party=false",
                                           c.stored));
  }
}

TEST_F(MeterSettings, PushesAfterStartUpGoStraightIntoTheCombatState) {
  const auto log = testing::log_beside_executable(fake);
  init_meter_engine();
  std::string lines = settings_line() + "\n";
  (void)run_command("meter_set_filters", {{"bossOnly", false},
                                          {"myMuzhuangOnly", true},
                                          {"hideUnknownPlayers", false},
                                          {"pvpModeOn", true},
                                          {"maxPlayerCount", 7},
                                          {"showPossibleBoss", false},
                                          {"noAutoReset", true},
                                          {"partyOnly", true}});
  lines += settings_line() + "\n";
  // Left out or null, the last three keep their values.
  (void)run_command("meter_set_filters", {{"bossOnly", true},
                                          {"myMuzhuangOnly", true},
                                          {"hideUnknownPlayers", true},
                                          {"showPossibleBoss", nullptr},
                                          {"noAutoReset", nullptr}});
  lines += settings_line() + "\n";
  EXPECT_EQ(lines, "boss=false muzhuang=false hide=false pvp=false count=10 possible_boss=true "
                   "no_auto_reset=false party=false\n"
                   "boss=false muzhuang=true hide=false pvp=false count=7 possible_boss=false "
                   "no_auto_reset=true party=false\n"
                   "boss=true muzhuang=true hide=true pvp=false count=10 possible_boss=false "
                   "no_auto_reset=true party=false\n");
  const auto refused = run_command("meter_set_filters", {{"bossOnly", true}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("invalid args `myMuzhuangOnly` for command `meter_set_filters`: "),
            std::string::npos)
      << refused.error();
  const std::string logged = testing::read_file(log);
  for (const char* line :
       {"ms] [METER] no_auto_reset not pushed by frontend on init -> default false "
        "(认主照旧清空)\n",
        "ms] [METER-PVP] 忽略前端 pvp_mode_on=true → 恒 false（该开关已废弃；PVP "
        "数据独立记录，打玩家的伤害不进普通水表）\n",
        "ms] [METER] filters set: boss_only=false my_muzhuang_only=true hide_unknown=false "
        "pvp_mode_on=false max_player_count=7 pvp_build=pvp25-2026-11-20\n",
        "ms] [METER-PARTY] party_only=true 被忽略 → 恒定 false（「只看队友」已永久关闭, "
        "2026-10-17 用户拍板）\n",
        "ms] [METER] no_auto_reset config set: true (认主将不再清空水表)\n"})
    EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
}

TEST_F(MeterSettings, TheFilterLineIsWrittenWithDebugModeOff) {
  base::DEBUG_MODE = false;
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  set_meter_filters(true, true, true, false, 3);
  const std::string logged = testing::read_file(fake.paths.exe.parent_path() / "debug.log");
  EXPECT_NE(logged.find("ms] [METER] filters set: boss_only=true my_muzhuang_only=true "
                        "hide_unknown=true pvp_mode_on=false max_player_count=5 "
                        "pvp_build=pvp25-2026-11-20\n"),
            std::string::npos)
      << logged;
}

// Regression: a setter that found no engine parked its value after init had read
// the parked values, and the value never reached the combat state.
TEST_F(MeterSettings, APushMadeWhileTheEngineIsBuiltIsNeverLost) {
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
  EXPECT_EQ(meter_engine()->store->with_state([](const CombatState& s) { return s.no_auto_reset; }),
            last);
}

TEST_F(MeterSettings, TheFocusActorReportsWhetherItChanged) {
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
