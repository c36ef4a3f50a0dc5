#include <limits>

#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "base/debug_log.h"
#include "capture/cast_probe.h"
#include "capture/decode_diagnostics.h"
#include "capture/hex_text.h"
#include "capture/opcode_dispatch.h"
#include "capture/parser/damage_message.h"
#include "capture/shadow_stats.h"
#include "damage_messages.h"
#include "fake_platform.h"
#include "recording_sink.h"

namespace qnvx::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::concat;
using testing::u32_bytes;
using testing::varints;
using F = DamageFailure;

// Where a marker file (or folder) is put before the switch is first read.
enum class Marker { none, beside_executable, in_data_folder, folder_in_data_folder };

struct SwitchCase {
  const char* name;
  bool (*enabled)(DecodeDiagnostics&);
  const char* variable;
  std::optional<std::string> value;
  const char* marker;
  Marker place;
  bool on;
};

TEST(DiagnosticSwitches, OnForTheDigitOneOrAMarkerAndKeptForTheCapture) {
  const SwitchCase cases[] = {
      {"corpus: 1", corpus_enabled, "QNVX_CORPUS", "1", "qnvx-corpus.on", Marker::none, true},
      {"corpus: true", corpus_enabled, "QNVX_CORPUS", "true", "qnvx-corpus.on", Marker::none,
       false},
      {"corpus: 01", corpus_enabled, "QNVX_CORPUS", "01", "qnvx-corpus.on", Marker::none, false},
      {"corpus: true and a marker in the data folder", corpus_enabled, "QNVX_CORPUS", "true",
       "qnvx-corpus.on", Marker::in_data_folder, true},
      {"corpus: a marker folder", corpus_enabled, "QNVX_CORPUS", std::nullopt, "qnvx-corpus.on",
       Marker::folder_in_data_folder, true},
      {"corpus: the dump's marker", corpus_enabled, "QNVX_CORPUS", std::nullopt, "qnvx-dump.on",
       Marker::in_data_folder, false},
      {"dump: 1", packet_dump_enabled, "QNVX_PACKET_DUMP", "1", "qnvx-dump.on", Marker::none, true},
      {"dump: 0", packet_dump_enabled, "QNVX_PACKET_DUMP", "0", "qnvx-dump.on", Marker::none,
       false},
      {"dump: a marker beside the executable", packet_dump_enabled, "QNVX_PACKET_DUMP",
       std::nullopt, "qnvx-dump.on", Marker::beside_executable, true},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform fake;
    if (c.value) fake.env.set(c.variable, *c.value);
    const fs::path folder =
        c.place == Marker::beside_executable ? fake.paths.exe.parent_path() : base::config_dir();
    fs::create_directories(folder);
    if (c.place == Marker::folder_in_data_folder)
      fs::create_directories(folder / c.marker);
    else if (c.place != Marker::none)
      std::ofstream(folder / c.marker) << "";
    DecodeDiagnostics diagnostics;
    EXPECT_EQ(c.enabled(diagnostics), c.on);
    fake.env.set(c.variable, c.on ? "0" : "1");
    EXPECT_EQ(c.enabled(diagnostics), c.on) << "read once";
  }
}

// The platform faked, debug mode on and the diagnostics of a capture made afresh.
struct DiagnosticsScene {
  testing::FakePlatform fake;
  DecodeDiagnostics diagnostics;
  const bool debug_mode = base::DEBUG_MODE.exchange(true);
  DiagnosticsScene() { fs::create_directories(base::config_dir()); }
  ~DiagnosticsScene() { base::DEBUG_MODE = debug_mode; }

  // The data folder's copy of the debug log.
  std::string log() const { return testing::read_file(base::config_dir() / "debug.log"); }
  std::size_t count(std::string_view text) const { return testing::count_occurrences(log(), text); }
};

void in_scene(const std::function<void(DiagnosticsScene&)>& scenario) {
  DiagnosticsScene scene;
  scenario(scene);
}

// A context keeps its entry from record to record; one kept across the emptying counts in
// the new map, not in the entry that went with the old one.
TEST(DamageFailureStatistics, A66thStreamNameEmptiesTheMapAndAKnownOneDoesNot) {
  in_scene([](DiagnosticsScene& scene) {
    DecodeDiagnostics& d = scene.diagnostics;
    const auto note = [&d](const std::string& stream, std::uint64_t damage) {
      EntryRef<StreamFailures> fresh;
      note_damage_packet(d, stream, fresh, damage);
    };
    EntryRef<StreamFailures> kept;
    note_damage_packet(d, "~filler", kept, 1);
    for (int i = 0; i < 64; ++i)
      note(fmt::format("s-{}", i), 10);
    EXPECT_EQ(damage_failure_totals(d), (DamageFailureTotals{65, 641}));
    note_damage_failure(d, "s-0", true, F::actor0, Bytes{0x04, 0x38});
    note("s-1", 10);
    note_damage_packet(d, "~filler", kept, 2);
    EXPECT_EQ(damage_failure_totals(d), (DamageFailureTotals{67, 653})) << "65 names, all known";
    note("s-new", 7);
    EXPECT_EQ(damage_failure_totals(d), (DamageFailureTotals{1, 7}));
    note_damage_packet(d, "~filler", kept, 5);
    EXPECT_EQ(damage_failure_totals(d), (DamageFailureTotals{2, 12}));
  });
}

TEST(DamageFailureStatistics, TheReportCountsReasonsAndTheEightStreamsOfMostFailures) {
  in_scene([](DiagnosticsScene& scene) {
    DecodeDiagnostics& d = scene.diagnostics;
    EntryRef<StreamFailures> parsed;
    note_damage_packet(d, "~parsed", parsed, 1);
    EXPECT_EQ(damage_failure_report(d), "") << "no failure counted";
    const Bytes message{0x04, 0x38, 0xAA};
    for (int i = 0; i < 4; ++i)
      note_damage_failure(d, "a", true, F::trunc_skill, message);
    note_damage_failure(d, "b", false, F::no_value, message);
    note_damage_failure(d, "b", false, F::no_value, message);
    note_damage_failure(d, "c", false, F::trunc_target, message);
    note_damage_failure(d, "c", true, F::trunc_tail1, message);
    for (const char* name : {"j", "i", "h", "g", "f", "e", "d"})
      note_damage_failure(d, name, false, F::damage_absurd, message);
    d.switch_low4[4] = 5;
    d.novalue_type[1] = 2;

    const std::string absurd = "total=1 lock=0 other=1 top=damage_absurd:1";
    EXPECT_EQ(damage_failure_report(d),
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
    auto diagnostics = std::make_shared<DecodeDiagnostics>();
    DecodeDiagnostics& d = *diagnostics;
    DecoderContext ctx = new_combat_context(
        "summary", new_capture_store(), std::make_shared<testing::RecordingSink>(), diagnostics);
    ctx.locked = true;
    d.hits.seen = 498;
    d.hits.ok = 490;
    d.hits.fail = 8;
    d.failed_damage_dumps = 3;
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

    d.hits.seen = 998;
    dispatch(testing::hit_message({{}}));
    const std::string at1000 = scene.log();
    EXPECT_NE(at1000.find("[METER-PARSE] seen=1000 | 04 38 seen=999 "), std::string::npos);
    EXPECT_NE(at1000.find("[METER-PARSE-REASON] fail_by_reason[actor0=1] "), std::string::npos)
        << at1000;
  });
}

TEST(FailedDamageDump, OnlyWithTheDumpSwitchAndOnlyTheFirst200) {
  in_scene([](DiagnosticsScene& scene) {
    DecodeDiagnostics& d = scene.diagnostics;
    const Bytes message{0x04, 0x38, 0x01};
    scene.fake.env.set("QNVX_PACKET_DUMP", "0");
    d.failed_damage_dumps = 198;
    dump_failed_damage(d, message);
    EXPECT_EQ(d.failed_damage_dumps.load(), 198u);
    scene.fake.env.set("QNVX_PACKET_DUMP", "1");
    d.packet_dump_switch = -1;
    for (int i = 0; i < 3; ++i)
      dump_failed_damage(d, message);
    EXPECT_EQ(d.failed_damage_dumps.load(), 201u) << "it counts on past 200";
    EXPECT_EQ(scene.count("[METER-3804-FAIL]"), 2u);
    EXPECT_NE(scene.log().find("[METER-3804-FAIL] #200 len=3 hex=04 38 01\n"), std::string::npos);
  });
}

TEST(ShadowStatistics, AFrameSeenAgainWithinASecondIsADuplicate) {
  in_scene([](DiagnosticsScene& scene) {
    ShadowStats& shadow = scene.diagnostics.shadow;
    const std::atomic<std::uint64_t>& dups = shadow.totals.dup_hits;
    const Bytes a{0x04, 0x38, 0x01}, b{0x04, 0x38, 0x02};
    count_shadow_frame(shadow, a);
    count_shadow_frame(shadow, b);
    EXPECT_EQ(dups.load(), 0u) << "same length, another hash";
    scene.fake.clock.advance(999ms);
    count_shadow_frame(shadow, a);
    EXPECT_EQ(dups.load(), 1u);
    scene.fake.clock.advance(1500ms);
    count_shadow_frame(shadow, a);
    count_shadow_frame(shadow, b);
    EXPECT_EQ(dups.load(), 1u) << "1.5 s after the last sighting";

    // The window keeps the newest 4,096, making room before it looks: 0 and then 1 and 2 go.
    scene.fake.clock.advance(1h);
    for (std::uint32_t n = 0; n <= 4096; ++n)
      count_shadow_frame(shadow, concat({Bytes{0x04, 0x38}, u32_bytes(n)}));
    count_shadow_frame(shadow, concat({Bytes{0x04, 0x38}, u32_bytes(0)}));
    EXPECT_EQ(dups.load(), 1u) << "the oldest went";
    count_shadow_frame(shadow, concat({Bytes{0x04, 0x38}, u32_bytes(3)}));
    EXPECT_EQ(dups.load(), 2u);
  });
}

// The report's 30 s, and its "up", count from the first frame.
TEST(ShadowStatistics, TheReportComesEvery30Seconds) {
  in_scene([](DiagnosticsScene& scene) {
    ShadowStats& shadow = scene.diagnostics.shadow;
    scene.fake.clock.advance(1h); // the capture ran a while before its first shadow frame
    count_shadow_frame(shadow, Bytes{0x04, 0x38, 0x01}); // the next report in 30 s
    shadow.totals.frames = 9;
    shadow.totals.ok_frames = 4;
    shadow.totals.records = 6;
    shadow.totals.damage = 1000;
    shadow.totals.dup_hits = 2;
    scene.fake.clock.advance(29'999ms);
    count_shadow_frame(shadow, Bytes{0x04, 0x38, 0x02});
    EXPECT_EQ(scene.count("[METER-SHADOW] "), 0u);
    scene.fake.clock.advance(1ms);
    count_shadow_frame(shadow, Bytes{0x04, 0x38, 0x03});
    EXPECT_EQ(scene.count("[METER-SHADOW] "), 1u);
    EXPECT_NE(scene.log().find("[METER-SHADOW] up=30000 frames=11 ok_frames=4 records=6 dmg=1000 "
                               "dup_hits=2 dup_rate=0.182 ratio=0.545\n"),
              std::string::npos)
        << scene.log();
  });
}

TEST(ShadowStatistics, DamageSaturatesAndEachCaptureCountsAlone) {
  in_scene([](DiagnosticsScene& scene) {
    ShadowStats& shadow = scene.diagnostics.shadow;
    add_shadow_damage(shadow, std::numeric_limits<std::uint64_t>::max() - 5);
    add_shadow_damage(shadow, 10);
    EXPECT_EQ(shadow.totals.records.load(), 2u);
    EXPECT_EQ(shadow.totals.damage.load(), std::numeric_limits<std::uint64_t>::max());
    DecodeDiagnostics other;
    EXPECT_EQ(other.shadow.totals.records.load(), 0u);
  });
}

// A cast start with every optional field (flags 0x0F, flags2 0x03), cut to `length` bytes.
Bytes cast_start(std::uint32_t skill, std::size_t length = 64) {
  const Bytes full =
      concat({Bytes{0x02, 0x38}, varints({7}), Bytes{0x0F}, u32_bytes(skill), Bytes{5, 0, 0x03},
              varints({900}), u32_bytes(0), u32_bytes(0), Bytes(12, 0), varints({0}), Bytes{0},
              varints({0, 15'000}), Bytes{2}, varints({8'000})});
  return Bytes(full.begin(),
               full.begin() + static_cast<std::ptrdiff_t>(std::min(length, full.size())));
}

// The probe writes whatever the debug mode.
TEST(CastProbe, EachKindIsDecodedIntoItsLine) {
  in_scene([](DiagnosticsScene& scene) {
    base::DEBUG_MODE = false;
    const std::pair<Bytes, std::string> cases[] = {
        {cast_start(101), "start actor=7 skill=101 flags=0x0F f2=0x03 target=900 action=5 "
                          "cd_ms=15000 charges=2 recharge_ms=8000 ok=1 len=41 hex=02 38 07 0F"},
        {concat({Bytes{0x02, 0x38, 7, 0}, u32_bytes(102), Bytes{5, 0}, varints({900}), u32_bytes(0),
                 Bytes{0, 0}, varints({2500})}),
         "start actor=7 skill=102 flags=0x00 f2=0x00 target=900 action=5 cd_ms=2500 charges=0 "
         "recharge_ms=0 ok=1 len=20 "},
        {Bytes{0x02, 0x38, 7}, "start-fail reason=too-short len=3 "},
        {cast_start(103, 6), "start-fail reason=skill-u32 len=6 "},
        {cast_start(104, 8), "start-fail reason=action len=8 "},
        {cast_start(105, 24), "start-fail reason=f2-skip12 len=24 "},
        {cast_start(106, 38), "start-fail reason=charges len=38 "},
        {concat({Bytes{0x47, 0x38}, varints({3}), u32_bytes(111), varints({5000}), u32_bytes(222),
                 varints({300}), u32_bytes(333)}),
         "update count=3 got=2 items=[111:5000,222:300] len=19 "},
        {Bytes{0x47, 0x38}, "update count=-1 got=0 items=[] len=2 "},
        {concat({Bytes{0x22, 0x38, 0x03}, u32_bytes(333), Bytes{4}, varints({1500})}),
         "charge skill=333 flags=0x03 count=4 remaining_ms=1500 len=10 "},
        {concat({Bytes{0x22, 0x38, 0x02}, u32_bytes(334)}),
         "charge skill=334 flags=0x02 count=0 remaining_ms=-1 len=7 "},
        {Bytes{0x22, 0x38}, "charge skill=0 flags=0xFF count=255 remaining_ms=-1 len=2 hex=22 38"},
    };
    for (const auto& [payload, line] : cases) {
      probe_skill_cast(scene.diagnostics.cast_probe, payload[0], payload);
      EXPECT_EQ(scene.count("] [CD-PROBE] " + line), 1u) << line << "\n" << scene.log();
    }
  });
}

TEST(CastProbe, AKeyWrites40LinesFreelyThenOneEvery3Seconds) {
  in_scene([](DiagnosticsScene& scene) {
    const Bytes payload = concat({cast_start(444), Bytes(200, 0xEE)});
    for (int i = 0; i < 41; ++i)
      probe_skill_cast(scene.diagnostics.cast_probe, 0x02, payload);
    const std::string head = "[CD-PROBE] start actor=7 skill=444 ";
    EXPECT_EQ(scene.count(head), 40u);
    scene.fake.clock.advance(2'999ms);
    probe_skill_cast(scene.diagnostics.cast_probe, 0x02, payload);
    EXPECT_EQ(scene.count(head), 40u);
    probe_skill_cast(scene.diagnostics.cast_probe, 0x02, cast_start(445));
    EXPECT_EQ(scene.count("skill=445"), 1u) << "another key";
    scene.fake.clock.advance(1ms);
    probe_skill_cast(scene.diagnostics.cast_probe, 0x02, payload);
    EXPECT_EQ(scene.count(head), 41u);
    EXPECT_EQ(scene.count(" tail=1\n"), 1u);

    const std::string log = scene.log();
    const std::string first =
        log.substr(log.find(head), log.find('\n', log.find(head)) - log.find(head));
    EXPECT_EQ(testing::count_occurrences(first.substr(first.find("hex=")), " "), 159u)
        << "160 bytes";
    const std::size_t last_at = log.rfind(head);
    const std::string last = log.substr(last_at, log.find('\n', last_at) - last_at);
    EXPECT_TRUE(last.ends_with(" hex=" + hex_spaced(payload, 32) + " tail=1")) << last;
  });
}

// The quota keeps at most kMaxProbeKeys keys: a new key past them writes nothing.
TEST(CastProbe, ANewKeyPastTheCapWritesNothingWhileKnownKeysGoOn) {
  in_scene([](DiagnosticsScene& scene) {
    CastProbeQuota& quota = scene.diagnostics.cast_probe;
    for (std::uint32_t skill = 1; skill < kMaxProbeKeys; ++skill)
      quota.keys[{ProbeKind::update, skill}] = {};
    probe_skill_cast(quota, 0x02, cast_start(900'000));
    probe_skill_cast(quota, 0x02, cast_start(900'001));
    probe_skill_cast(quota, 0x02, cast_start(900'000));
    EXPECT_EQ(quota.keys.size(), kMaxProbeKeys);
    EXPECT_EQ(scene.count("skill=900000 "), 2u) << "the last key let in";
    EXPECT_EQ(scene.count("skill=900001 "), 0u) << "a key past the cap";
  });
}

TEST(CastProbe, After20000LinesStartAndChargeStopWhileUpdatesGoOn) {
  in_scene([](DiagnosticsScene& scene) {
    scene.diagnostics.cast_probe.lines = 19'999;
    const Bytes charge = concat({Bytes{0x22, 0x38, 0x00}, u32_bytes(556)});
    const Bytes update = concat({Bytes{0x47, 0x38}, varints({1}), u32_bytes(557), varints({9})});
    probe_skill_cast(scene.diagnostics.cast_probe, 0x02, cast_start(555));
    EXPECT_EQ(scene.count("skill=555"), 1u) << "the 20,000th line";
    probe_skill_cast(scene.diagnostics.cast_probe, 0x02, cast_start(555));
    probe_skill_cast(scene.diagnostics.cast_probe, 0x22, charge);
    probe_skill_cast(scene.diagnostics.cast_probe, 0x47, update);
    EXPECT_EQ(scene.count("skill=555"), 1u);
    EXPECT_EQ(scene.count("skill=556"), 0u);
    EXPECT_EQ(scene.count("items=[557:9]"), 1u);
    EXPECT_EQ(scene.count("[CD-PROBE] quota-exhausted used=20000 cap=20000 —— "
                          "技能施放(start)/充能(charge)明细到此为止；★0x4738 冷却同步(update)"
                          "不受本配额限制，仍会照常记录；此后每 60s 一行心跳证明探针还活着\n"),
              1u)
        << scene.log();
    scene.fake.clock.advance(59'999ms);
    probe_skill_cast(scene.diagnostics.cast_probe, 0x02, cast_start(555));
    EXPECT_EQ(scene.count("quota-exhausted"), 1u);
    scene.fake.clock.advance(1ms);
    probe_skill_cast(scene.diagnostics.cast_probe, 0x22, charge);
    EXPECT_EQ(scene.count("[CD-PROBE] quota-exhausted heartbeat used=20004 —— 明细仍停，update "
                          "仍在记\n"),
              1u);
    probe_skill_cast(scene.diagnostics.cast_probe, 0x47, update);
    EXPECT_EQ(scene.count("items=[557:9]"), 2u);
  });
}

} // namespace
} // namespace qnvx::capture
