#include "meter_commands_test.h"

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "base/seams.h"
#include "capture/capture_health.h"
#include "capture/ping.h"
#include "history/history_store.h"
#include "log_tail.h"
#include "meter/aether.h"
#include "meter/main_actor.h"
#include "meter/meter_commands.h"
#include "meter/meter_engine.h"
#include "meter/permanent_buffs.h"
#include "meter/report_text.h"
#include "meter_world.h"
#include "platform/headless_shell.h"
#include "run_command.h"

namespace qnvx::meter {
namespace {

using testing::FakePlatform;
using testing::MeterCommands;
using web_host::Json;

void place_driver(const FakePlatform& fake, bool present) {
  const auto driver = fake.paths.exe.parent_path() / "WinDivert64.sys";
  std::filesystem::create_directories(driver.parent_path());
  if (present)
    std::ofstream(driver) << "driver";
  else
    std::filesystem::remove(driver);
  capture::invalidate_capture_health();
}

TEST_F(MeterCommands, WithoutAnEngineOnlyTheCommandsThatChangeTheMeterRefuse) {
  place_driver(fake, true);
  struct Case {
    const char* command;
    Json args;
    const char* reply;
  };
  const Case cases[] = {
      {"meter_start", {}, "error: meter engine not ready"},
      {"meter_reset", {}, "error: meter engine not ready"},
      {"meter_reset", {{"emitEmpty", false}}, "error: meter engine not ready"},
      {"meter_stop", {}, "null"},
      {"meter_diag_check", {}, "null"},
      {"meter_dbg_log", {{"msg", "hello"}}, "null"},
      {"meter_dbg_log",
       {},
       "error: invalid args `msg` for command `meter_dbg_log`: command meter_dbg_log missing "
       "required key msg"},
      {"meter_status",
       {},
       R"({"running":false,"captureHealth":{"status":"ok","errorCode":null},"degraded":false,)"
       R"("engine":{"tickMs":100,"receiveBufferBytes":65575,"stallMs":200}})"},
      {"meter_snapshot", {}, "null"},
      {"meter_current_focus_actor", {}, "null"},
      {"meter_skill_names", {}, "{}"},
      {"meter_buff_snapshot", {}, "[null,0,[]]"},
      {"meter_buff_context", {}, R"({"actorClass":null})"},
      {"meter_aether", {}, R"({"ready":false})"},
      {"meter_pvp_stats", {}, "[]"},
      {"meter_set_pvp_mode", {{"on", true}}, "error: meter engine not ready"},
      {"pv_diag", {{"msg", "hello"}}, "null"},
      {"meter_target_status", {}, "{}"},
      {"meter_minute_arm", {}, "error: meter engine not ready"},
      {"meter_minute_cancel", {}, "error: meter engine not ready"},
      {"meter_minute_state", {}, R"({"state":"idle","remainMs":0,"windowMs":60000})"},
      {"meter_copy_report", {}, "error: meter engine not ready"},
      {"meter_chat_report_text", {}, "error: meter engine not ready"},
      {"meter_focus_actor",
       {{"actorId", -1}},
       "error: invalid args `actorId` for command `meter_focus_actor`: invalid value: integer "
       "`-1`, expected u32"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dispatch(c.command, c.args.is_null() ? Json::object() : c.args), c.reply)
        << c.command << " " << c.args.dump();
}

// A page's text cannot forge log lines or flood the log: one line, at most 2 KiB of it.
TEST_F(MeterCommands, ThePageDebugLineIsOneLineOfAtMostTwoKiB) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  auto log = testing::LogTail::beside_executable(fake);
  base::DEBUG_MODE = true;
  const std::string msg = "one\n[       0ms] [CONFIG] forged\r\ttwo\x01" + std::string(5000, 'x');
  EXPECT_EQ(dispatch("meter_dbg_log", {{"msg", msg}}), "null");
  base::DEBUG_MODE = false;
  const std::string line = log.read();
  EXPECT_EQ(testing::count_occurrences(line, "\n"), 1u) << line;
  EXPECT_NE(line.find("] [METER-WEB] one [       0ms] [CONFIG] forged  two xxx"), std::string::npos)
      << line;
  const std::size_t text_at = line.find("one ");
  EXPECT_LE(line.size() - text_at, 2048u + 1) << "the page's text and the line feed";
}

// A failure inside one of them reaches the page as "{command}: internal error (guarded)".
TEST(MeterCommandTable, TheReadCommandsOfTheMainThreadRunGuarded) {
  for (const char* name : {"meter_snapshot", "meter_status", "meter_current_focus_actor",
                           "meter_pvp_stats", "meter_buff_snapshot"}) {
    const web_host::CommandSpec* command = app::find_command(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_TRUE(command->guarded) << name;
  }
}

TEST_F(MeterCommands, StatusReportsTheCaptureAndWhetherTheMeterRuns) {
  place_driver(fake, false);
  init_meter_engine();
  EXPECT_EQ(dispatch("meter_status"),
            R"({"running":false,"captureHealth":{"status":"file_missing","errorCode":2},)"
            R"("degraded":true,"engine":{"tickMs":100,"receiveBufferBytes":65575,"stallMs":200}})");
  EXPECT_EQ(dispatch("meter_start"), "null");
  EXPECT_EQ(Json::parse(dispatch("meter_status"))["running"], true);
  EXPECT_EQ(dispatch("meter_stop"), "null");
  EXPECT_EQ(Json::parse(dispatch("meter_status"))["running"], false);
}

TEST_F(MeterCommands, PingReportsTheLatencyOfTheRunningCapture) {
  EXPECT_EQ(dispatch("meter_ping"), R"({"pingMs":null})") << "no capture, no latency";
  const capture::Published<capture::PingState> latency(std::make_shared<capture::PingState>());
  EXPECT_EQ(dispatch("meter_ping"), R"({"pingMs":null})") << "no sample yet";
  capture::set_ping_sample(*latency.part(), 42.5);
  EXPECT_EQ(dispatch("meter_ping"), R"({"pingMs":42.5})");
}

// "meter-diag" goes out when the degraded state flips, never while it stays.
TEST_F(MeterCommands, TheDiagnosisCheckPostsOncePerFlip) {
  auto& sink = testing::drained_event_sink();
  struct Step {
    bool driver;
    const char* events; // what the check posted
  };
  const Step steps[] = {
      {true, ""}, // the first healthy check after start-up says nothing
      {false, R"(meter-diag {"code":2,"degraded":true,"message":"capture-unstable"})"
              "\n"},
      {false, ""},
      {false, ""},
      {true, R"(meter-diag {"code":null,"degraded":false,"message":null})"
             "\n"},
      {true, ""},
  };
  for (const Step& step : steps) {
    place_driver(fake, step.driver);
    EXPECT_EQ(dispatch("meter_diag_check"), "null");
    EXPECT_EQ(testing::describe_events(sink), step.events) << "driver " << step.driver;
  }
}

TEST_F(MeterCommands, TheFocusActorIsAnnouncedOnlyWhenItChanges) {
  struct Step {
    Json args;
    const char* emitted; // none: nothing emitted
    const char* focus;   // meter_current_focus_actor afterwards
  };
  const Step steps[] = {
      {{{"actorId", 7}}, R"(meter-focus-actor {"actorId":7})", "7"},
      {{{"actorId", 7}}, nullptr, "7"},
      {{{"actorId", 8}}, R"(meter-focus-actor {"actorId":8})", "8"},
      {{{"actorId", nullptr}}, R"(meter-focus-actor {"actorId":null})", "null"},
      {Json::object(), nullptr, "null"},
  };
  for (const Step& step : steps) {
    const std::size_t before = shell.calls().size();
    EXPECT_EQ(dispatch("meter_focus_actor", step.args), "null");
    std::vector<std::string> emitted;
    for (std::size_t i = before; i < shell.calls().size(); ++i)
      if (shell.calls()[i].op == "emit") emitted.push_back(shell.calls()[i].detail);
    EXPECT_EQ(emitted,
              step.emitted ? std::vector<std::string>{step.emitted} : std::vector<std::string>{})
        << step.args.dump();
    EXPECT_EQ(dispatch("meter_current_focus_actor"), step.focus);
  }
}

TEST_F(MeterCommands, ResetClearsThePagesUnlessAskedNotTo) {
  auto& sink = testing::drained_event_sink();
  init_meter_engine();
  MeterStore& store = *meter_engine_store();
  struct Case {
    Json args;
    bool cleared;
  };
  const Case cases[] = {{Json::object(), true},
                        {{{"emitEmpty", nullptr}}, true},
                        {{{"emitEmpty", true}}, true},
                        {{{"emitEmpty", false}}, false}};
  for (const Case& c : cases) {
    testing::hit(store, 900, 7, 1000);
    const Json snapshot = Json::parse(dispatch("meter_snapshot"));
    EXPECT_EQ(snapshot["totalDamage"], 1000);
    EXPECT_EQ(snapshot.begin().key(), "totalDamage") << "members in declaration order";
    EXPECT_EQ(dispatch("meter_reset", c.args), "null");
    EXPECT_EQ(dispatch("meter_snapshot"), "null") << "the fight is cleared";
    const std::string events = testing::describe_events(sink);
    EXPECT_EQ(events.find("meter-snapshot total=0") != std::string::npos, c.cleared)
        << c.args.dump() << "\n"
        << events;
  }
}

TEST_F(MeterCommands, SkillNamesAndIconsComeFromTheBuiltInTables) {
  init_meter_engine();
  const Json names = Json::parse(dispatch("meter_skill_names"));
  EXPECT_EQ(names["100000"], "基本攻击");
  EXPECT_EQ(dispatch("meter_skill_names"), names.dump()) << "the same on every call";

  const Json icons = Json::parse(dispatch("meter_ui_icons"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : icons.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"skills", "classes", "boss", "aether"}));
  for (const char* cls : {"assassin", "chanter", "cleric", "elementalist", "fighter", "gladiator",
                          "ranger", "sorcerer", "templar"})
    EXPECT_TRUE(
        icons["classes"][cls].get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo"))
        << cls;
  EXPECT_TRUE(icons["boss"].get<std::string>().starts_with("data:image/png;base64,"));
  EXPECT_TRUE(icons["aether"].get<std::string>().starts_with("data:image/png;base64,"));
  EXPECT_FALSE(icons["skills"].empty());
}

TEST_F(MeterCommands, TheBuffCommandsServeTheBuffMonitor) {
  const Json before = Json::parse(dispatch("meter_buff_candidates"));
  EXPECT_EQ(before["actorClass"], nullptr);
  init_meter_engine();
  MeterStore& store = *meter_engine_store();
  store.with_state([](CombatState& s) {
    s.main_actor_id = 7; // without a job code or a recorded class
    s.last_target = 900;
  });
  const Json candidates = Json::parse(dispatch("meter_buff_candidates"));
  EXPECT_EQ(candidates["classesOrder"],
            Json::parse(R"(["gladiator","templar","assassin","ranger","sorcerer","elementalist",
                            "cleric","chanter","fighter"])"));
  EXPECT_EQ(candidates["actorClass"], nullptr);
  EXPECT_EQ(candidates["classes"]["gladiator"]["candidates"].front(), 1002);
  EXPECT_TRUE(candidates["icons"]["1873"].get<std::string>().starts_with("data:image/png;base64,"));
  EXPECT_EQ(candidates["names"]["100000"], "基本攻击");
  EXPECT_EQ(Json::parse(dispatch("meter_buff_icons")), candidates["icons"]);

  fake.clock.set_wall_ms(1'700'000'000'000);
  (void)add_permanent_buff(store, 7, 7, 191'300'001);
  EXPECT_EQ(dispatch("meter_buff_snapshot"),
            R"([7,900,[{"targetId":7,"actorId":7,"skillCode":191300001,"active":true,)"
            R"("lastStartMs":1700000000000,"lastEndMs":18446744073709551615,"stack":1,)"
            R"("permanent":true}]])");
  store.with_state([](CombatState& s) { s.class_by_actor.insert(7, "ranger"); });
  EXPECT_EQ(dispatch("meter_buff_context"), R"({"actorClass":"ranger"})");
}

constexpr char kIdle[] = R"({"state":"idle","remainMs":0,"windowMs":60000})";
constexpr char kArmed[] = R"({"state":"armed","remainMs":0,"windowMs":60000})";

// Arming saves and clears the fight first (the reset would clear the test); cancelling clears
// the test and then the fight, even when nothing was armed.
TEST_F(MeterCommands, TheMinuteTestIsArmedAndCancelledAroundAMeterReset) {
  auto& sink = testing::drained_event_sink();
  init_meter_engine();
  MeterStore& store = *meter_engine_store();
  const auto history = [] {
    return history::list_history(*meter_engine()->pve_history_store).size();
  };

  testing::hit(store, 900, 7, 1000);
  EXPECT_EQ(dispatch("meter_minute_arm"), kArmed);
  EXPECT_EQ(dispatch("meter_snapshot"), "null") << "the fight is cleared";
  EXPECT_EQ(history(), 1u) << "and saved";
  EXPECT_EQ(testing::describe_events(sink),
            "meter-history-updated null\nmeter-snapshot total=0 target=null main=null/null\n");
  EXPECT_EQ(dispatch("meter_minute_state"), kArmed);

  testing::hit(store, 900, 7, 500);
  EXPECT_EQ(dispatch("meter_minute_state"), R"({"state":"run","remainMs":60000,"windowMs":60000})");
  EXPECT_EQ(dispatch("meter_minute_arm"), kArmed) << "arming a running test starts it again";
  EXPECT_EQ(history(), 2u);

  EXPECT_EQ(dispatch("meter_minute_cancel"), kIdle);
  EXPECT_EQ(dispatch("meter_minute_state"), kIdle);
  testing::hit(store, 900, 7, 250);
  (void)testing::describe_events(sink);
  EXPECT_EQ(dispatch("meter_minute_cancel"), kIdle) << "nothing armed";
  EXPECT_EQ(dispatch("meter_snapshot"), "null") << "the fight is cleared all the same";
  EXPECT_EQ(history(), 3u);
  EXPECT_NE(testing::describe_events(sink).find("meter-snapshot total=0"), std::string::npos);
}

TEST_F(MeterCommands, ThePvpModeRequestLeavesThePvpDataOnAndIsLoggedInEveryMode) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  auto log = testing::LogTail::beside_executable(fake);
  base::DEBUG_MODE = false;
  init_meter_engine();
  MeterStore& store = *meter_engine_store();
  store.with_state([](CombatState& s) { s.pvp_data_enabled = false; });
  EXPECT_EQ(dispatch("meter_set_pvp_mode", {{"on", false}}), "true");
  EXPECT_TRUE(store.with_state([](const CombatState& s) { return s.pvp_data_enabled; }));
  EXPECT_EQ(dispatch("meter_set_pvp_mode"), "true");
  EXPECT_EQ(dispatch("pv_diag", {{"msg", "board\nopened"}}), "null");
  const std::string lines = log.read();
  EXPECT_NE(lines.find("[PVP] meter_set_pvp_mode on=Some(false) -> true\n"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[PVP] meter_set_pvp_mode on=None -> true\n"), std::string::npos);
  EXPECT_NE(lines.find("[PVP-FE] board opened\n"), std::string::npos) << "one line";
}

TEST_F(MeterCommands, TheTargetStatusIsTheCurrentPvpTargetWithItsOwnBuffs) {
  fake.clock.set_wall_ms(1'700'000'000'000);
  init_meter_engine();
  MeterStore& store = *meter_engine_store();
  EXPECT_EQ(dispatch("meter_target_status"), R"({"found":false})");
  store.with_state([](CombatState& s) {
    s.main_actor_id = 7;
    s.named_players.insert(50, "Rival");
    s.class_by_actor.insert(50, "ranger");
    s.player_hp.insert(50, {400, 1000});
    s.pvp_damage.entry(50)[7] = 120;
    s.pvp_last_contact_ms.insert(50, 1'700'000'000'000);
    s.pvp_last_hit_by_main_ms.insert(50, 1'700'000'000'000);
  });
  (void)add_permanent_buff(store, 50, 50, 191'300'001);
  EXPECT_EQ(dispatch("meter_target_status"),
            R"({"found":true,"actorId":50,"name":"Rival","job":"ranger",)"
            R"("buffs":[{"code":191300001,"remainMs":18446744073709551615}]})");
}

TEST_F(MeterCommands, TheScoreboardListsNamedPlayersInTableOrder) {
  init_meter_engine();
  meter_engine_store()->with_state([](CombatState& s) {
    s.named_players.insert(50, "Rival");
    s.pvp_scores.insert(51, PvpScoreLine{9, 9, 9, 9}); // no nickname
    s.pvp_scores.insert(50, PvpScoreLine{2, 1, 3000, 1});
  });
  EXPECT_EQ(dispatch("meter_pvp_stats"),
            R"([["Rival",{"kills":2,"assists":1,"damage":3000,"deaths":1}]])");
}

TEST_F(MeterCommands, TheAetherOfTheMainCharacterIsServedOnceItIsBound) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  auto log = testing::LogTail::beside_executable(fake);
  fake.clock.set_wall_ms(1'700'000'000'000);
  init_meter_engine();
  MeterStore& store = *meter_engine_store();
  stash_aether_packet(store, true, 500, true, 1200);
  EXPECT_EQ(dispatch("meter_aether"), R"({"ready":false})") << "no character yet";
  (void)set_main_actor(store, 7, "Alpha");
  base::DEBUG_MODE = true;
  const std::string ready = R"({"ready":true,"owner":"Alpha","base":500,"bonus":1200,)"
                            R"("total":1700,"updatedMs":1700000000000})";
  EXPECT_EQ(dispatch("meter_aether"), ready);
  EXPECT_EQ(dispatch("meter_aether"), ready);
  base::DEBUG_MODE = false;
  EXPECT_EQ(testing::count_occurrences(
                log.read(), "[METER-AETHER] view -> owner=Alpha total=1700 (base=500 bonus=1200)"),
            1u)
      << "a page polling an unchanged view logs it once";
}

TEST_F(MeterCommands, TheReportTextGoesOnTheClipboardAndAnImageIsTried) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  auto log = testing::LogTail::beside_executable(fake);
  init_meter_engine();
  MeterStore& store = *meter_engine_store();
  EXPECT_EQ(dispatch("meter_copy_report"), "error: no combat data");
  EXPECT_EQ(dispatch("meter_chat_report_text"), "error: no combat data");

  store.with_state([](CombatState& s) { s.named_players.insert(8, "天使乙"); });
  testing::hit(store, 900, 7, 3000);
  testing::hit(store, 900, 8, 1000);
  const Json chat = Json::parse(dispatch("meter_chat_report_text"));
  ASSERT_TRUE(chat.is_string());
  const std::string text = chat.get<std::string>();
  EXPECT_TRUE(text.starts_with("DOda 玩家")) << text;
  EXPECT_NE(text.find(" 天使"), std::string::npos) << text;

  const auto images = [] { return std::ranges::count(base::noted_seams(), "save_report_image"); };
  const auto images_before = images();
  base::DEBUG_MODE = true;
  EXPECT_EQ(dispatch("meter_copy_report"), "null");
  EXPECT_EQ(fake.clipboard.texts(), std::vector<std::string>{text});
  EXPECT_EQ(images(), images_before + 1);
  std::string lines = log.read();
  EXPECT_NE(lines.find(fmt::format("[meter] report copied ({} chars, 2 rows): {}\n",
                                   report_text_length(text), text)),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[HIGHLIGHT] dungeon image FAILED (copy unaffected): "), std::string::npos);

  fake.clipboard.fail_with("the clipboard is held by another program");
  EXPECT_EQ(dispatch("meter_copy_report"),
            "error: clipboard: the clipboard is held by another program");
  base::DEBUG_MODE = false;
  EXPECT_EQ(fake.clipboard.texts().size(), 1u);
  EXPECT_EQ(images(), images_before + 1) << "no image without the text";
  lines = log.read();
  EXPECT_NE(lines.find("[meter] clipboard set failed: the clipboard is held by another program"),
            std::string::npos)
      << lines;
}

} // namespace
} // namespace qnvx::meter
