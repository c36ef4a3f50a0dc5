#include <random>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/decode_diagnostics.h"
#include "capture/flow_stats.h"
#include "capture/opcode_dispatch.h"
#include "capture/shadow_stats.h"
#include "damage_messages.h"
#include "fake_platform.h"
#include "recording_sink.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::framed;

void dispatch(DecoderContext& ctx, const Bytes& payload, bool from_bundle = false) {
  dispatch_game_message(ctx, framed(payload, 3), from_bundle);
}

// The context's entry in the flow table of its diagnostics.
std::optional<FlowStats> stats_of(const DecoderContext& ctx) {
  return flow_stats_of(ctx.diagnostics->flows, ctx.name);
}

// The platform faked, the dump switch on and debug lines beside the fake executable; each
// context made in a scene counts in diagnostics of its own.
struct DispatchScene {
  testing::FakePlatform fake;
  const bool debug_mode = base::DEBUG_MODE.exchange(true);

  DispatchScene() {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    fake.env.set("QNVX_PACKET_DUMP", "1");
  }
  ~DispatchScene() { base::DEBUG_MODE = debug_mode; }
  std::string log() const { return testing::read_file(fake.paths.exe.parent_path() / "debug.log"); }
  std::size_t count(std::string_view text) const { return testing::count_occurrences(log(), text); }
};

void in_scene(const std::function<void(DispatchScene&)>& scenario) {
  DispatchScene scene;
  scenario(scene);
}

TEST(OpcodeDispatch, DamageOnAnUnlockedCombatContextIsCountedSampledAndDumpedNotParsed) {
  in_scene([](DispatchScene& scene) {
    const auto sink = std::make_shared<testing::RecordingSink>();
    DecoderContext ctx = new_combat_context("10.0.0.5:1->1.2.3.4:2", new_capture_store(), sink);
    const DecodeDiagnostics& d = *ctx.diagnostics;
    const Bytes hit = testing::hit_message({{}});
    dispatch(ctx, hit);
    dispatch(ctx, hit);
    EXPECT_TRUE(sink->heard().empty());
    EXPECT_EQ(d.hits.seen.load(), 0u);
    const auto stats = stats_of(ctx);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->counted.msgs_0438, 2u);
    EXPECT_EQ(stats->counted.locked_pkts, 0u);
    EXPECT_EQ(stats->counted.total, 2u);
    EXPECT_EQ(stats->counted.bytes, 2 * hit.size());
    EXPECT_TRUE(ctx.last_damage_at);
    EXPECT_EQ(scene.count("[METER-FLOW-SAMPLE] NONLOCKED-0438 port=10.0.0.5:1->1.2.3.4:2 len=24 "
                          "hex=04 38 84 07 04 00 07 02 27 A8 00 00 00"),
              1u)
        << scene.log();
    EXPECT_EQ(scene.count("[METER-DUMP] FIRST unknown packet 04 38 bundle=false len=24 hex=04 38"),
              1u);
    EXPECT_EQ(scene.count("[METER-DUMP] unknown packet 04 38 bundle=false"), 1u);

    ctx.locked = true;
    dispatch(ctx, hit);
    dispatch(ctx, testing::hit_message({{.actor = 0}}));
    dispatch(ctx, testing::dot_message({}));
    EXPECT_EQ(sink->heard().size(), 2u);
    EXPECT_EQ(d.hits.seen.load(), 2u);
    EXPECT_EQ(d.hits.ok.load(), 1u);
    EXPECT_EQ(d.hits.fail.load(), 1u);
    EXPECT_EQ(d.dots.ok.load(), 1u);
    EXPECT_EQ(stats_of(ctx)->counted.locked_pkts, 3u);
    EXPECT_EQ(stats_of(ctx)->counted.msgs_0538, 1u);
    EXPECT_EQ(scene.count("unknown packet 04 38"), 2u) << "a parsed message is not dumped";

    ctx.locked = false;
    dispatch(ctx, hit, true);
    EXPECT_EQ(scene.count("unknown packet 04 38 bundle=true len=24"), 1u)
        << "an unlocked hit of a bundle is dumped as one";
  });
}

// Each way a message goes unhandled (no route, damage of an unlocked context) asks the switch,
// which is read on the first such message and only then.
TEST(OpcodeDispatch, UnhandledMessagesAreDumpedOnlyWhileTheDumpSwitchIsOn) {
  const std::vector<Bytes> unhandled{testing::hit_message({{}}), testing::dot_message({}),
                                     Bytes{0x99, 0x01, 0x00}};
  for (const bool on : {false, true})
    in_scene([&](DispatchScene& scene) {
      scene.fake.env.set("QNVX_PACKET_DUMP", on ? "1" : "0");
      DecoderContext ctx =
          new_combat_context("k", new_capture_store(), std::make_shared<testing::RecordingSink>());
      for (int round = 0; round < 2; ++round)
        for (const Bytes& message : unhandled)
          dispatch(ctx, message);
      EXPECT_EQ(scene.count("unknown packet "), on ? 2 * unhandled.size() : 0u)
          << "switch on: " << on << "\n"
          << scene.log();
      EXPECT_EQ(ctx.diagnostics->packet_dump_switch.load(), on ? 1 : 0);
    });
}

TEST(OpcodeDispatch, AShadowContextParsesOnlyDamageAndKeepsNoFlowStatistics) {
  in_scene([](DispatchScene& scene) {
    const auto sink = std::make_shared<testing::RecordingSink>();
    DecoderContext ctx = new_shadow_context("shadow-key", sink);
    const ShadowTotals& shadow = ctx.diagnostics->shadow.totals;
    dispatch(ctx, testing::hit_message({{}}));
    dispatch(ctx, testing::hit_message({{.actor = 0}}));
    dispatch(ctx, testing::dot_message({}));
    dispatch(ctx, testing::identity_message({}));
    dispatch(ctx, {0x99, 0x99, 1});
    EXPECT_EQ(shadow.frames.load(), 2u);
    EXPECT_EQ(shadow.ok_frames.load(), 1u);
    EXPECT_EQ(shadow.records.load(), 2u) << "the hit and the DoT";
    EXPECT_FALSE(ctx.store->main_actor_id) << "the identity is not parsed";
    EXPECT_FALSE(stats_of(ctx));
    EXPECT_TRUE(sink->raw_messages().empty());
    EXPECT_TRUE(sink->lines().empty());
    EXPECT_TRUE(sink->heard().empty());
    EXPECT_EQ(scene.count("[METER-DUMP]"), 0u);
  });
}

// Diagnostics see their messages before the table and leave them unhandled; a combat
// context hands every message to the sink as a raw message, a nickname context none.
TEST(OpcodeDispatch, DiagnosticOpcodesReachTheOverlayAndAreDumpedAsUnhandled) {
  in_scene([](DispatchScene& scene) {
    auto store = new_capture_store();
    const auto combat_sink = std::make_shared<testing::RecordingSink>();
    const auto nickname_sink = std::make_shared<testing::RecordingSink>();
    DecoderContext combat = new_combat_context("k", store, combat_sink);
    DecoderContext nickname = new_nickname_context("k:nickname", store, nickname_sink);
    const std::vector<Bytes> unhandled{{0x21, 0x8D, 1}, {0x0B, 0x61, 2}, {0x0C, 0x61, 3},
                                       {0x02, 0x38, 4}, {0x22, 0x38, 5}, {0x47, 0x38, 6},
                                       {0x99, 0x99, 7}};
    const std::vector<Bytes> handled{{0x00, 0x8D, 1}, {0x02, 0x97, 1}, {0x04, 0x8D, 1},
                                     {0x1B, 0x92, 1}, {0x23, 0x36, 1}, {0x2A, 0x38, 1},
                                     {0x2B, 0x38, 1}, {0x2C, 0x38, 1}, {0x41, 0x36, 1},
                                     {0x45, 0x36, 1}, {0x56, 0x36, 1}};
    for (const auto& set : {unhandled, handled})
      for (const Bytes& p : set)
        dispatch(combat, p);
    std::vector<Bytes> all = unhandled;
    all.insert(all.end(), handled.begin(), handled.end());
    EXPECT_EQ(combat_sink->raw_messages(), all);
    EXPECT_EQ(scene.count("[METER-DUMP] FIRST unknown packet"), unhandled.size());
    EXPECT_NE(scene.log().find("[METER-DUMP] FIRST unknown packet 02 38 bundle=false len=3 "
                               "hex=02 38 04\n"),
              std::string::npos);
    for (const Bytes& p : handled)
      dispatch(nickname, p);
    dispatch(nickname, {0x02, 0x38, 9}, true);
    EXPECT_TRUE(nickname_sink->raw_messages().empty());
    EXPECT_EQ(scene.count("[METER-DUMP]"), unhandled.size() + 1);
    EXPECT_NE(scene.log().find("unknown packet 02 38 bundle=true len=3 hex=02 38 09\n"),
              std::string::npos);
    EXPECT_EQ(stats_of(nickname)->counted.other, handled.size() + 1);

    dispatch(nickname, testing::identity_message({}));
    EXPECT_EQ(store->main_name, "Alpha") << "the nickname context parses the identity";
    dispatch(combat, testing::identity_message({}));
    EXPECT_EQ(store->generation, 2u) << "and the combat context parses it again";
  });
}

TEST(OpcodeDispatch, MessagesWithoutTwoOpcodeBytesAreIgnored) {
  in_scene([](DispatchScene&) {
    const auto sink = std::make_shared<testing::RecordingSink>();
    DecoderContext ctx = new_combat_context("short", new_capture_store(), sink);
    for (const Bytes& message : std::vector<Bytes>{{0x05, 0x04},
                                                   {0x06, 0xF0, 0x04},
                                                   {0x80, 0x80, 0x80, 0x80, 0x80, 0x04, 0x38},
                                                   {0x80, 0x80}})
      dispatch_game_message(ctx, message, false);
    EXPECT_TRUE(sink->raw_messages().empty());
    EXPECT_FALSE(stats_of(ctx));
    dispatch_game_message(ctx, Bytes{0x06, 0xF0, 0x04, 0x38}, false);
    EXPECT_EQ(sink->raw_messages(), (std::vector<Bytes>{{0x04, 0x38}}));
  });
}

TEST(OpcodeDispatch, UnhandledDumpsAreCappedAt30PerPairAndSecond) {
  in_scene([](DispatchScene& scene) {
    DecoderContext ctx =
        new_combat_context("dump", new_capture_store(), std::make_shared<testing::RecordingSink>());
    const Bytes big(5000, 0xAB);
    for (int i = 0; i < 31; ++i)
      dump_unknown_message(ctx, 0x99, 0x01, big, false);
    dump_unknown_message(ctx, 0x99, 0x02, Bytes{0x99, 0x02}, false);
    EXPECT_EQ(scene.count("unknown packet 99 01"), 30u);
    EXPECT_EQ(scene.count("unknown packet 99 02"), 1u) << "each pair has its own window";
    scene.fake.clock.advance(999ms);
    dump_unknown_message(ctx, 0x99, 0x01, big, false);
    EXPECT_EQ(scene.count("unknown packet 99 01"), 30u);
    scene.fake.clock.advance(1ms);
    dump_unknown_message(ctx, 0x99, 0x01, big, true);
    EXPECT_EQ(scene.count("[METER-DUMP] FIRST unknown packet 99 01"), 2u) << "a new window";
    const std::string log = scene.log();
    const std::size_t line = log.rfind("[METER-DUMP] FIRST unknown packet 99 01 bundle=true "
                                       "len=5000 hex=AB AB");
    ASSERT_NE(line, std::string::npos);
    const std::string text = log.substr(line, log.find('\n', line) - line);
    EXPECT_TRUE(text.ends_with(" AB AB..."));
    EXPECT_EQ(std::ranges::count(text, 'B'), 4096) << "4,096 bytes of the payload";
  });
}

TEST(FlowStats, TheFlowLineComesEvery30Seconds) {
  in_scene([](DispatchScene& scene) {
    DecoderContext ctx =
        new_combat_context("flow", new_capture_store(), std::make_shared<testing::RecordingSink>());
    ctx.locked = true;
    dispatch(ctx, {0x00, 0x8D, 1});
    scene.fake.clock.advance(29s);
    dispatch(ctx, {0x99, 0x99, 1, 2});
    EXPECT_EQ(scene.count("[METER-FLOW] "), 0u);
    scene.fake.clock.advance(1s);
    update_flow_stats(ctx.diagnostics->flows, "flow", Bytes{0x04});
    update_flow_stats(ctx.diagnostics->flows, "flow", Bytes{0x38, 0x04, 0x38});
    dispatch(ctx, testing::dot_message({}));
    EXPECT_NE(scene.log().find("[METER-FLOW] port=flow 0438=0 0538=1 other=2 locked_pkts=3 "
                               "total=3 now_locked=true bytes=20 other_bytes=7 "
                               "skip1=[0,0,0,0,0,0] bundle=0,0,0 align_dropped=0 pat0438=2 "
                               "merged_bytes=4\n"),
              std::string::npos)
        << scene.log();
    dispatch(ctx, {0x00, 0x8D, 1});
    EXPECT_EQ(scene.count("[METER-FLOW] "), 1u);
  });
}

// Random segments over an alphabet dense in 04 and 38 against the plain count over all their
// bytes: pairs inside a segment, across the sixteen-byte blocks and 64-start words it is
// counted in, and split between one segment and the next.
TEST(FlowStats, TheRawPairCountAgreesWithThePlainCount) {
  testing::FakePlatform fake;
  std::mt19937 random(3);
  FlowTable table;
  FlowEntryRef ref;
  Bytes all;
  for (int segment = 0; segment < 200; ++segment) {
    Bytes bytes(random() % 200 + 1);
    for (auto& b : bytes)
      b = std::array<std::uint8_t, 3>{0x04, 0x38, 0x00}[random() % 3];
    update_flow_stats(table, "raw", ref, bytes);
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  std::uint64_t plain = 0;
  for (std::size_t i = 0; i + 1 < all.size(); ++i)
    plain += all[i] == 0x04 && all[i + 1] == 0x38;
  const auto stats = flow_stats_of(table, "raw");
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->pat0438, plain);
  EXPECT_EQ(stats->merged_bytes, all.size());
}

// The contexts of one capture count in one table.
TEST(FlowStats, TheMeterReadsTheLargestDamageCountsOfLockedAndOtherStreams) {
  testing::FakePlatform fake;
  const auto diagnostics = std::make_shared<DecodeDiagnostics>();
  FlowTable& table = diagnostics->flows;
  EXPECT_EQ(flow_damage_leaders(table), FlowDamageLeaders{}) << "no damage counted yet";
  for (int i = 0; i <= 64; ++i)
    update_flow_stats(table, fmt::format("filler-{}", i), Bytes{1});
  EXPECT_TRUE(flow_stats_of(table, "filler-0")) << "65 entries";
  update_flow_stats(table, "after-fillers", Bytes{1});
  EXPECT_FALSE(flow_stats_of(table, "filler-0")) << "a lookup in more than 64 entries empties it";
  EXPECT_TRUE(flow_stats_of(table, "after-fillers"));
  auto store = new_capture_store();
  auto feed = [&](const std::string& name, bool locked, int hits, int others) {
    const auto sink = std::make_shared<testing::RecordingSink>();
    DecoderContext ctx = name.ends_with(":nickname")
                             ? new_nickname_context(name, store, sink, diagnostics)
                             : new_combat_context(name, store, sink, diagnostics);
    ctx.locked = locked;
    for (int i = 0; i < hits; ++i)
      dispatch(ctx, {0x04, 0x38});
    for (int i = 0; i < others; ++i)
      dispatch(ctx, {0x99, 0x99});
  };
  feed("a", true, 3, 1);
  EXPECT_EQ(flow_damage_leaders(table), (FlowDamageLeaders{3, 4, 0, 0})) << "no other stream yet";
  feed("b", true, 3, 4); // as many as "a": the later one of equal counts
  feed("c", false, 2, 0);
  feed("d", false, 1, 9);
  feed("e:nickname", false, 50, 0);
  const FlowDamageLeaders leaders = flow_damage_leaders(table);
  EXPECT_EQ(leaders.locked_0438, 3u);
  EXPECT_TRUE(leaders.locked_total == 4 || leaders.locked_total == 7);
  EXPECT_EQ(leaders.other_0438, 2u);
  EXPECT_EQ(leaders.other_total, 2u);
}

} // namespace
} // namespace qnvx::capture
