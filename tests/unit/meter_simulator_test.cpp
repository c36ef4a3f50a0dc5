#include <cmath>
#include <fstream>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "capture/ping.h"
#include "debug_mode.h"
#include "event_sink.h"
#include "history/history_store.h"
#include "meter/combat_state.h"
#include "meter/meter_engine.h"
#include "meter/meter_simulator.h"
#include "meter/meter_tick.h"
#include "meter/snapshot_calculator.h"
#include "meter_world.h"
#include "own_event_channel.h"
#include "sim_scene.h"
#include "store_test.h"
#include "wait_until.h"

namespace qnvx::meter {
namespace {

using testing::has_line;
using testing::hit_line;
using testing::SimScene;
using testing::wait_until;

TEST(ReplaySpeed, ReadsTheMagnitudeOfADecimalNumberAndFallsBackToOne) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::pair<const char*, double> cases[] = {
      {"2.5", 2.5},   {"-2", 2.0},     {"+3", 3.0},      {"0.01", 0.01}, {"1e3", 1000.0},
      {"inf", kInf},  {"1e999", kInf}, {"-1e999", kInf}, {"abc", 1.0},   {"0", 1.0},
      {"0.001", 1.0}, {"1e-999", 1.0}, {"nan", 1.0},     {"", 1.0},      {" 2", 1.0},
      {"2 ", 1.0},    {"2x", 1.0},     {"+-2", 1.0},     {"0x10", 1.0},
  };
  for (const auto& [text, speed] : cases)
    EXPECT_EQ(replay_speed_of(text), speed) << '"' << text << '"';

  testing::FakePlatform fake;
  EXPECT_EQ(replay_speed(), std::nullopt) << "unset: no speed";
  fake.env.set("QNVX_METER_SIM", "-2");
  EXPECT_EQ(replay_speed(), 2.0);
}

class ReplayDataset : public testing::StoreTest {
protected:
  void use_dataset(const std::string& text) {
    const auto path = fake.dir.path() / "replay.jsonl";
    std::ofstream(path, std::ios::binary) << text;
    fake.env.set("QNVX_METER_SIM_DATASET", path.string());
  }
};

TEST_F(ReplayDataset, SkipsBadLinesAndHitsOnTheSimulatedCharacterAndSortsStably) {
  use_dataset(hit_line(5, 10, 1) + "\r\n" +           // CR LF ending
              "not json\n" +                          //
              R"({"ts":1,"target_id":11,"damage":5})" // keys missing
              + "\n   \n\n" +                         //
              hit_line(2, 6125) + "\n" +              // on the simulated character
              R"({"ts":2,"target_id":12,"skill_code":1,"ori_skill_code":1,"damage":7,)"
              R"("multi_hit_count":2,"multi_hit_damage":30,"specials":["CRITICAL","BACK"],"x":1})"
              "\n" +
              hit_line(5, 13, 2) + "\n" + hit_line(-1, 14) + "\n" + hit_line(5, 15, 3));
  const std::vector<SimEvent> events = load_replay_dataset();
  std::vector<std::uint32_t> targets;
  for (const SimEvent& e : events)
    targets.push_back(e.target_id);
  EXPECT_EQ(targets, (std::vector<std::uint32_t>{14, 12, 10, 13, 15}));
  ASSERT_EQ(events.size(), 5u);
  const SimEvent& full = events[1];
  EXPECT_EQ(full.specials, (std::vector<std::string>{"CRITICAL", "BACK"}));
  EXPECT_EQ(full.multi_hit_count, 2u);
  EXPECT_EQ(full.multi_hit_damage, 30u);
  EXPECT_TRUE(events[0].specials.empty());
  EXPECT_EQ(events[2].ori_skill_code, 11010230u);
  EXPECT_TRUE(has_line(lines(), "[METER-SIM] loaded 5 events"));
}

TEST_F(ReplayDataset, AMissingOrNonUtf8FileGivesNoEvents) {
  fake.env.set("QNVX_METER_SIM_DATASET", (fake.dir.path() / "absent.jsonl").string());
  EXPECT_TRUE(load_replay_dataset().empty());
  use_dataset(hit_line(1, 10) + "\n\xff\xfe\n");
  EXPECT_TRUE(load_replay_dataset().empty());
  const auto logged = lines();
  EXPECT_EQ(std::ranges::count(logged, "[METER-SIM] dataset missing, simulator idle"), 2);
}

TEST_F(ReplayDataset, TheBuiltInFightIsReplayedWhenNoFileIsNamed) {
  const std::vector<SimEvent> events = load_replay_dataset();
  ASSERT_GT(events.size(), 500u);
  EXPECT_GT(events.back().ts - events.front().ts, 180.0) << "a fight of a few minutes";
}

TEST(MeterSimulator, TheBuiltInFightFeedsBossTargetsUnderTheSimulatedIdentity) {
  {
    SimScene w;
    set_meter_filters(true, false, false, false, 10);
    w.start("inf", {});
    ASSERT_TRUE(wait_until([&] { return !w.engine->simulator.running.load(); }))
        << "the replay's end clears the flag";
    EXPECT_EQ(w.log_count("[METER-SIM] replay finished: 843 events"), 1u);
    EXPECT_EQ(w.log_count("[METER-SIM] registered 88 target mobs"), 1u);
    EXPECT_EQ(w.main_actor(), "6125/模拟角色甲");
    const auto profile = w.store().with_state([](const CombatState& s) {
      return fmt::format("job={} server={} power={}", int(s.main_job.value_or(0)),
                         s.main_server_id.value_or(0), s.main_combat_power.value_or(0));
    });
    EXPECT_EQ(profile, "job=5 server=1001 power=428763");
    const std::optional<MeterSnapshot> snapshot = compute_meter_snapshot(w.store());
    ASSERT_TRUE(snapshot);
    EXPECT_GT(snapshot->total_damage, 0u);
    EXPECT_EQ(snapshot->by_target_player_skill_stats.size(), 12u)
        << "the twelve boss targets pass the boss-only filter";
  }
}

TEST(MeterSimulator, TheActorSwitchComesRightAfterHalfTheEvents) {
  // The switch posts a job to the event channel; with the channel its own, no worker runs
  // it on the engine after the scene is gone.
  {
    const testing::OwnEventChannel channel;
    SimScene w;
    w.start("1",
            {hit_line(0, 10), hit_line(1, 10), hit_line(2, 10), hit_line(3, 10), hit_line(4, 10)},
            {"QNVX_METER_SIM_SWITCH"});
    ASSERT_TRUE(w.fake.clock.wait_for_sleeps(2)); // the replay's and the demo's
    EXPECT_EQ(w.replay_hits(), 1u);
    EXPECT_EQ(w.main_actor(), "6125/模拟角色甲");
    w.fake.clock.run_to_next_wake();
    ASSERT_TRUE(w.fake.clock.wait_for_sleeps(3));
    EXPECT_EQ(w.replay_hits(), 2u);
    EXPECT_EQ(w.main_actor(), "999001/模拟角色乙·换号验证");
    EXPECT_EQ(w.log_count("[METER-SIM] triggering actor switch (real on_main_actor path)"), 1u);
    EXPECT_TRUE(w.slept(std::chrono::seconds(1)));
  }
  {
    const testing::OwnEventChannel channel;
    SimScene w;
    w.start("1", {hit_line(0, 10)}, {"QNVX_METER_SIM_SWITCH"});
    ASSERT_TRUE(w.logged("[METER-SIM] replay finished: 1 events"));
    EXPECT_EQ(w.log_count("triggering actor switch"), 0u);
    EXPECT_EQ(w.main_actor(), "6125/模拟角色甲");
  }
}

TEST(MeterSimulator, AStopEndsTheReplayAtItsNextEventEvenAfterANewStart) {
  {
    SimScene w;
    w.start("1", {hit_line(0, 10), hit_line(10, 10), hit_line(20, 10)});
    ASSERT_TRUE(w.fake.clock.wait_for_sleeps(2));
    start_meter_simulator(*w.engine);
    EXPECT_EQ(w.log_count("registered"), 1u) << "a second start while running changes nothing";

    w.engine->simulator.running = false; // as the meter's stop clears it
    start_meter_simulator(*w.engine);
    ASSERT_TRUE(w.fake.clock.wait_for_sleeps(4));
    EXPECT_EQ(w.replay_hits(), 2u);
    // The new start stopped the old replay: the new one goes on alone.
    ASSERT_TRUE(w.logged("[METER-SIM] replay stopped"));
    w.fake.clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(wait_until([&] { return w.replay_hits() == 3; }));
    EXPECT_TRUE(w.engine->simulator.running.load());
  }
}

TEST(MeterSimulator, WithoutEventsTheSimulatorIdlesAfterSettingTheIdentity) {
  {
    SimScene w;
    w.start("1", {hit_line(0, 6125), hit_line(1, 6125)});
    ASSERT_TRUE(wait_until([&] { return !w.engine->simulator.running.load(); }));
    EXPECT_EQ(w.log_count("[METER-SIM] loaded 0 events"), 1u);
    EXPECT_EQ(w.main_actor(), "6125/模拟角色甲");
    EXPECT_EQ(w.records(), 0u);
  }
}

TEST(MeterSimulator, ThePingFeederRecordsAWaveEveryOneAndAHalfSeconds) {
  {
    SimScene w;
    // The running capture's latency, which the feeder records in.
    const capture::Published<capture::PingState> latency(std::make_shared<capture::PingState>());
    w.fake.env.set("QNVX_METER_SIM_DATASET", (w.fake.dir.path() / "absent").string());
    w.start("1", {}, {"QNVX_METER_SIM_PING"});
    ASSERT_TRUE(wait_until([&] { return capture::current_ping(*latency.part()) == 60.0; }));
    ASSERT_TRUE(w.fake.clock.wait_for_sleeps(2)); // the feeder's and the demo's
    w.fake.clock.run_to_next_wake();              // the feeder's 1.5 s come before the demo's 3 s
    ASSERT_TRUE(wait_until([&] {
      return std::abs(capture::current_ping(*latency.part()).value_or(0) -
                      (60 + 40 * std::sin(0.45))) < 1e-9;
    }));
    EXPECT_TRUE(w.slept(std::chrono::milliseconds(1500)));
    EXPECT_EQ(w.log_count("[METER-SIM] independent ping feeder started"), 1u);
  }
}

TEST(MeterSimulator, ThePvpInjectionEndsInOnePvpHistoryRecordAfterTheWrapUp) {
  testing::EventSink& sink = testing::drained_event_sink();
  SimScene w;
  w.fake.env.set("QNVX_PVP_SIM", "1");
  spawn_pvp_sim_injection(*w.engine);
  spawn_pvp_sim_injection(*w.engine);  // one at a time
  for (int wake = 0; wake < 4; ++wake) // 1.5 s, then three rounds 0.5 s apart
    ASSERT_TRUE(w.fake.clock.run_to_next_wake());
  ASSERT_TRUE(
      w.logged("[PVP-SIM] 已击杀 PVP模拟-丙 → 期望战报自动入库；之后停手，10 秒后应自动收尾"));
  ASSERT_TRUE(wait_until([&] { return !w.engine->simulator.pvp_running.load(); }));
  EXPECT_EQ(w.log_count("[PVP-SIM] round 3 已投递"), 1u);
  (void)sink.take();

  // Ten idle seconds later the tick asks for the wrap-up, which files the fight.
  TickState state = new_tick_state(*w.engine);
  w.fake.clock.advance(std::chrono::seconds(10));
  run_tick(*w.engine, state);
  std::vector<std::string> names;
  for (const auto& event : sink.take())
    names.push_back(event.name);
  EXPECT_NE(std::ranges::find(names, "pvp-history-updated"), names.end());
  const history::HistoryStore& pvp = *w.engine->pvp_history_store;
  ASSERT_EQ(pvp.records.size(), 1u);
  const history::HistoryRecord& record = pvp.records.front();
  EXPECT_EQ(record.target_id, 9003u);
  EXPECT_EQ(record.target_info->target_name, "PVP模拟-丙");
  EXPECT_EQ(record.total_damage, 4000u + 5500 + 7000);
  EXPECT_TRUE(record.pvp_killer_is_me);
}

TEST(MeterSimulator, OnlyOneAndMinusOneSwitchThePvpInjectionOn) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true}, {"-1", true}, {"yes", false}, {"2", false}, {"1 ", false}};
  for (const auto& [value, on] : cases) {
    SCOPED_TRACE(value);
    SimScene w;
    w.fake.env.set("QNVX_PVP_SIM", value);
    spawn_pvp_sim_injection(*w.engine);
    EXPECT_EQ(w.engine->simulator.pvp_running.load(), on);
  }
}

TEST(MeterSimulator, TheKillStreakDemoKillsThreeTimesAndEndsTheStreak) {
  testing::EventSink& sink = testing::drained_event_sink();
  SimScene w;
  w.fake.env.set("QNVX_METER_SIM_DATASET", (w.fake.dir.path() / "absent").string());
  w.start("1", {}, {"QNVX_METER_SIM_KS"});
  // 5 s, then 8 s after each kill; the buff and PvP demo's 3 s among them.
  // Nobody sleeps once the streak is broken.
  for (int wake = 0; wake < 10 && w.log_count("[METER-SIM] KS demo: broken at 3") == 0; ++wake)
    if (!w.fake.clock.run_to_next_wake(std::chrono::milliseconds(500))) break;
  ASSERT_TRUE(w.logged("[METER-SIM] KS demo: broken at 3"));
  EXPECT_EQ(w.log_count("[METER-SIM] KS demo: streak=3 victim=演示对手三"), 1u);
  std::vector<std::string> streaks;
  for (const auto& event : sink.take())
    if (event.name == "meter-killstreak") {
      const auto payload = nlohmann::json::parse(event.payload);
      streaks.push_back(fmt::format("{} {} {}", payload["streak"].get<int>(),
                                    payload["tier"].get<std::string>(), payload["feed"].size()));
    }
  EXPECT_EQ(streaks, (std::vector<std::string>{"1 single 1", "2 double 2", "3 triple 3"}));
  EXPECT_EQ(w.store().with_state([](const CombatState& s) { return s.streak_count; }), 0u);
}

TEST(MeterSimulator, TheBuffAndPvpDemoFightsBesideTheReplayAndKillsItsRivalInRoundFive) {
  testing::EventSink& sink = testing::drained_event_sink();
  SimScene w;
  w.start("1", {hit_line(0, 10), hit_line(100, 10)});
  const auto rival_deaths = [&] {
    return w.store().with_state([](const CombatState& s) {
      const PvpScoreLine* line = s.pvp_scores.find(7003);
      return line ? line->deaths : 0u;
    });
  };
  // The demo's rounds are 3 s in, then 4 s apart; the replay sleeps till its next hit, far
  // later. Each step waits for both to be asleep, so that time moves to the demo's wake.
  for (int wake = 0; wake < 12; ++wake) {
    ASSERT_TRUE(w.fake.clock.wait_for_sleeps(2 + wake));
    if (rival_deaths() > 0) break;
    ASSERT_TRUE(w.fake.clock.run_to_next_wake());
  }
  ASSERT_EQ(rival_deaths(), 1u);
  EXPECT_EQ(w.fake.clock.monotonic(), std::chrono::seconds(23)) << "round five";
  std::vector<std::string> deaths;
  for (const auto& event : sink.take())
    if (event.name == "meter-pvp-death") deaths.push_back(event.payload);
  EXPECT_EQ(deaths, (std::vector<std::string>{R"({"victim":7003,"killer":"奶妈小天使"})"}));
  w.store().with_state([](const CombatState& s) {
    EXPECT_EQ(*s.class_by_actor.find(7001), "gladiator");
    EXPECT_EQ(s.pvp_scores.find(7002)->kills, 1u);
    EXPECT_EQ(s.pvp_scores.find(7001)->assists, 1u);
    EXPECT_TRUE(s.buff_intervals.contains({kSimMainActorId, kSimMainActorId, 112500001}));
    EXPECT_GT(*s.healing_by_actor.find(7002), 0u);
    EXPECT_TRUE(s.target_skill_stats.at(10).contains(7001)) << "the demo's players hit the target";
  });
  EXPECT_EQ(w.log_count("[METER-SIM] buff/pvp demo thread started"), 1u);
}

} // namespace
} // namespace qnvx::meter
