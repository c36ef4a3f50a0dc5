#include <gtest/gtest.h>

#include "app/debug_log.h"
#include "app/settings_files.h"
#include "capture/decode_diagnostics.h"
#include "capture/opcode_dispatch.h"
#include "capture/parser/damage_message.h"
#include "child_process.h"
#include "damage_messages.h"
#include "fake_platform.h"

namespace qnvx::capture {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using F = DamageFailure;

// Where a marker file (or folder) is put before the switch is first read.
enum class Marker { none, beside_executable, in_data_folder, folder_in_data_folder };

struct SwitchCase {
  const char* name;
  bool (*enabled)();
  std::atomic<int>* state;
  const char* variable;
  std::optional<std::string> value;
  const char* marker;
  Marker place;
  bool on;
};

TEST(DiagnosticSwitches, OnForTheDigitOneOrAMarkerAndKeptForTheProcess) {
  const SwitchCase cases[] = {
      {"corpus: 1", corpus_enabled, &CORPUS_SWITCH, "QNVX_CORPUS", "1", "qnvx-corpus.on",
       Marker::none, true},
      {"corpus: true", corpus_enabled, &CORPUS_SWITCH, "QNVX_CORPUS", "true", "qnvx-corpus.on",
       Marker::none, false},
      {"corpus: 01", corpus_enabled, &CORPUS_SWITCH, "QNVX_CORPUS", "01", "qnvx-corpus.on",
       Marker::none, false},
      {"corpus: true and a marker in the data folder", corpus_enabled, &CORPUS_SWITCH,
       "QNVX_CORPUS", "true", "qnvx-corpus.on", Marker::in_data_folder, true},
      {"corpus: a marker folder", corpus_enabled, &CORPUS_SWITCH, "QNVX_CORPUS", std::nullopt,
       "qnvx-corpus.on", Marker::folder_in_data_folder, true},
      {"corpus: the dump's marker", corpus_enabled, &CORPUS_SWITCH, "QNVX_CORPUS", std::nullopt,
       "qnvx-dump.on", Marker::in_data_folder, false},
      {"dump: 1", packet_dump_enabled, &PACKET_DUMP_SWITCH, "QNVX_PACKET_DUMP", "1", "qnvx-dump.on",
       Marker::none, true},
      {"dump: 0", packet_dump_enabled, &PACKET_DUMP_SWITCH, "QNVX_PACKET_DUMP", "0", "qnvx-dump.on",
       Marker::none, false},
      {"dump: a marker beside the executable", packet_dump_enabled, &PACKET_DUMP_SWITCH,
       "QNVX_PACKET_DUMP", std::nullopt, "qnvx-dump.on", Marker::beside_executable, true},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform fake;
    if (c.value) fake.env.set(c.variable, *c.value);
    const fs::path folder =
        c.place == Marker::beside_executable ? fake.paths.exe.parent_path() : app::config_dir();
    fs::create_directories(folder);
    if (c.place == Marker::folder_in_data_folder)
      fs::create_directories(folder / c.marker);
    else if (c.place != Marker::none)
      std::ofstream(folder / c.marker) << "";
    c.state->store(-1);
    EXPECT_EQ(c.enabled(), c.on);
    fake.env.set(c.variable, c.on ? "0" : "1");
    EXPECT_EQ(c.enabled(), c.on) << "read once";
    c.state->store(-1);
  }
}

// The counters, the failure map and the debug log are process-wide: each scenario runs in a
// child, in debug mode, with the counters it looks at set to known values.
struct DiagnosticsScene {
  testing::FakePlatform fake;
  DiagnosticsScene() {
    fs::create_directories(app::config_dir());
    app::DEBUG_MODE = true;
    for (auto& n : DAMAGE_FAILURES)
      n = 0;
    for (auto& n : SWITCH_LOW4)
      n = 0;
    for (auto& n : NOVALUE_TYPE)
      n = 0;
  }

  // The data folder's copy of the debug log.
  std::string log() const { return testing::read_file(app::config_dir() / "debug.log"); }
  std::size_t count(std::string_view text) const { return testing::count_occurrences(log(), text); }
};

void in_scene(const std::function<void(DiagnosticsScene&)>& scenario) {
  testing::expect_in_scene<DiagnosticsScene>(scenario);
}

// Adds fresh names until one empties the map, so that only that name is left in it: then,
// and only then, the parsed total drops to 1 once two or more names were added. Within 66
// names the map has passed 65 entries at least once after the first.
void leave_one_stream() {
  for (int i = 0; i <= 66; ++i) {
    note_damage_packet(fmt::format("~filler-{}", i), 1);
    if (i > 0 && damage_failure_totals().parsed == 1) return;
  }
  ADD_FAILURE() << "the failure map was never emptied";
}

TEST(DamageFailureStatistics, A66thStreamNameEmptiesTheMapAndAKnownOneDoesNot) {
  in_scene([](DiagnosticsScene&) {
    leave_one_stream();
    for (int i = 0; i < 64; ++i)
      note_damage_packet(fmt::format("s-{}", i), 10);
    EXPECT_EQ(damage_failure_totals(), (DamageFailureTotals{65, 641}));
    note_damage_failure("s-0", true, F::actor0, Bytes{0x04, 0x38});
    note_damage_packet("s-1", 10);
    EXPECT_EQ(damage_failure_totals(), (DamageFailureTotals{66, 651})) << "65 names, all known";
    note_damage_packet("s-new", 7);
    EXPECT_EQ(damage_failure_totals(), (DamageFailureTotals{1, 7}));
  });
}

TEST(DamageFailureStatistics, TheReportCountsReasonsAndTheEightStreamsOfMostFailures) {
  in_scene([](DiagnosticsScene& scene) {
    leave_one_stream();
    EXPECT_EQ(damage_failure_report(), "") << "no failure counted";
    const Bytes message{0x04, 0x38, 0xAA};
    for (int i = 0; i < 4; ++i)
      note_damage_failure("a", true, F::trunc_skill, message);
    note_damage_failure("b", false, F::no_value, message);
    note_damage_failure("b", false, F::no_value, message);
    note_damage_failure("c", false, F::trunc_target, message);
    note_damage_failure("c", true, F::trunc_tail1, message);
    for (const char* name : {"j", "i", "h", "g", "f", "e", "d"})
      note_damage_failure(name, false, F::damage_absurd, message);
    SWITCH_LOW4[4] = 5;
    NOVALUE_TYPE[1] = 2;

    const std::string absurd = "total=1 lock=0 other=1 top=damage_absurd:1";
    EXPECT_EQ(damage_failure_report(),
              "fail_by_reason[trunc_target=1 trunc_skill=4 no_value=2 trunc_tail1=1 "
              "damage_absurd=7] switch_low4[4:5] novalue_type[1:2] fail_by_port[a total=4 lock=4 "
              "other=0 top=trunc_skill:4 | b total=2 lock=0 other=2 top=no_value:2 | c total=2 "
              "lock=1 other=1 top=trunc_tail1:1 | d " +
                  absurd + " | e " + absurd + " | f " + absurd + " | g " + absurd + " | h " +
                  absurd + "]");
    EXPECT_EQ(scene.count("[METER-3804-REASON] reason=trunc_skill #"), 3u);
    EXPECT_NE(scene.log().find("[METER-3804-REASON] reason=trunc_skill #3 len=3 hex=04 38 AA\n"),
              std::string::npos);
  });
}

TEST(DamageParseSummary, ComesAtEvery500thDamageMessageOfEitherKind) {
  in_scene([](DiagnosticsScene& scene) {
    DecoderContext ctx = new_combat_context("summary", new_capture_store());
    ctx.locked = true;
    HIT_PARSE_COUNTERS.seen = 498;
    HIT_PARSE_COUNTERS.ok = 490;
    HIT_PARSE_COUNTERS.fail = 8;
    DOT_PARSE_COUNTERS.seen = DOT_PARSE_COUNTERS.ok = DOT_PARSE_COUNTERS.fail = 0;
    FAILED_DAMAGE_DUMPS = 3;
    auto dispatch = [&](const Bytes& payload) {
      dispatch_game_message(ctx, testing::framed(payload, 3), false);
    };
    dispatch(testing::hit_message({{}}));
    EXPECT_EQ(scene.count("[METER-PARSE"), 0u) << "499";
    dispatch(testing::dot_message({}));
    const std::string at500 = scene.log();
    EXPECT_NE(at500.find("[METER-PARSE] seen=500 | 04 38 seen=499 ok=491 fail=8 | 05 38 seen=1 "
                         "ok=1 fail=0 | fail_dumped=3\n"),
              std::string::npos)
        << at500;
    EXPECT_EQ(testing::count_occurrences(at500, "[METER-PARSE-REASON]"), 0u)
        << "no failure reason counted";
    dispatch(testing::hit_message({{.actor = 0}}));
    EXPECT_EQ(scene.count("[METER-PARSE]"), 1u) << "501";

    HIT_PARSE_COUNTERS.seen = 998;
    dispatch(testing::hit_message({{}}));
    const std::string at1000 = scene.log();
    EXPECT_NE(at1000.find("[METER-PARSE] seen=1000 | 04 38 seen=999 "), std::string::npos);
    EXPECT_NE(at1000.find("[METER-PARSE-REASON] fail_by_reason[actor0=1] "), std::string::npos)
        << at1000;
  });
}

TEST(FailedDamageDump, OnlyWithTheDumpSwitchAndOnlyTheFirst200) {
  in_scene([](DiagnosticsScene& scene) {
    const Bytes message{0x04, 0x38, 0x01};
    scene.fake.env.set("QNVX_PACKET_DUMP", "0");
    PACKET_DUMP_SWITCH = -1;
    FAILED_DAMAGE_DUMPS = 198;
    dump_failed_damage(message);
    EXPECT_EQ(FAILED_DAMAGE_DUMPS.load(), 198u);
    scene.fake.env.set("QNVX_PACKET_DUMP", "1");
    PACKET_DUMP_SWITCH = -1;
    for (int i = 0; i < 3; ++i)
      dump_failed_damage(message);
    EXPECT_EQ(FAILED_DAMAGE_DUMPS.load(), 201u) << "it counts on past 200";
    EXPECT_EQ(scene.count("[METER-3804-FAIL]"), 2u);
    EXPECT_NE(scene.log().find("[METER-3804-FAIL] #200 len=3 hex=04 38 01\n"), std::string::npos);
  });
}

} // namespace
} // namespace qnvx::capture
