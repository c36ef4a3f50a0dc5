#include <random>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/decode_diagnostics.h"
#include "capture/framing.h"
#include "capture/varint.h"
#include "fake_platform.h"
#include "game_stream.h"
#include "recording_sink.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using testing::bundle_message;
using testing::Bytes;
using testing::concat;
using testing::game_message;
using testing::varint_bytes;

constexpr Opcode kDamage{0x04, 0x38};
constexpr Opcode kHp{0x00, 0x8D};

Bytes message(std::uint8_t tag, std::size_t body = 4, Opcode op = kHp) {
  return game_message(op, Bytes(body, tag));
}

// The sink of every context here.
const std::shared_ptr<testing::RecordingSink> kSink = std::make_shared<testing::RecordingSink>();

// The payloads (from the opcode on) that reached the parsers from a combat context since
// the last call: the dispatch hands each of them to the sink as a raw message.
std::vector<Bytes> dispatched() {
  return kSink->take_raw_messages();
}

// What of each message reaches the parsers: the payload after its length field and flag
// byte, when it has its two opcode bytes.
std::vector<Bytes> reaching_parsers(const std::vector<Bytes>& messages) {
  std::vector<Bytes> out;
  for (const Bytes& m : messages) {
    const auto length = read_varint(m, 0);
    const std::size_t op = opcode_offset(m, 0, length->size, m.size());
    if (op + 2 <= m.size()) out.emplace_back(m.begin() + static_cast<long>(op), m.end());
  }
  return out;
}

// The context's entry in the flow table of its diagnostics.
std::optional<FlowStats> stats_of(const DecoderContext& ctx) {
  return flow_stats_of(ctx.diagnostics->flows, ctx.name);
}

std::array<std::uint64_t, kFramingSkipCount> skips_of(const DecoderContext& ctx) {
  auto stats = stats_of(ctx);
  return stats ? stats->framing.skip1 : std::array<std::uint64_t, kFramingSkipCount>{};
}

// Debug mode on, with the lines beside the fake executable, for the life of the object.
struct DebugLines {
  explicit DebugLines(const testing::FakePlatform& fake) : fake_(fake) {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
  }
  ~DebugLines() { base::DEBUG_MODE = debug_mode_; }
  std::string log() const {
    return testing::read_file(fake_.paths.exe.parent_path() / "debug.log");
  }

private:
  const testing::FakePlatform& fake_;
  const bool debug_mode_ = base::DEBUG_MODE.exchange(true);
};

// Framing reads time from the platform clock; these tests move it by hand.
class Framing : public ::testing::Test {
protected:
  Framing() { dispatched(); }
  ~Framing() override { platform::install(previous_); }

  platform::ManualClock clock_;
  platform::Services previous_ = platform::install({.clock = &clock_});
};

// Boundaries: one byte, the largest one-byte value, the first two-byte value, the largest
// value, the end inside the varint, and a fifth byte with its high bit set.
TEST(ReadVarint, ReadsTheGameVarintAndTellsTheFailuresApart) {
  struct Case {
    Bytes bytes;
    std::size_t pos;
    std::expected<Varint, VarintError> expected;
  };
  const Case cases[] = {
      {{0x00}, 0, Varint{0, 1}},
      {{0x7F}, 0, Varint{127, 1}},
      {{0x80, 0x01}, 0, Varint{128, 2}},
      {{0xAA, 0xE5, 0x8E, 0x26}, 1, Varint{624'485, 3}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0, Varint{4'294'967'295, 5}},
      {{0x80, 0x80}, 0, std::unexpected(VarintError::need_more)},
      {{0x05}, 1, std::unexpected(VarintError::need_more)},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, std::unexpected(VarintError::overlong)},
      {{0x81, 0x7F}, 1, Varint{127, 1}},
      {{0x05, 0x81}, 1, std::unexpected(VarintError::need_more)},
      {{0x05}, 5, std::unexpected(VarintError::need_more)},
      {{0x80, 0x80, 0x80, 0x80, 0x7F}, 0, Varint{0xF000'0000, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto got = read_varint(c.bytes, c.pos);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->value, c.expected->value);
      EXPECT_EQ(got->size, c.expected->size);
    } else {
      EXPECT_EQ(got.error(), c.expected.error());
    }
  }
}

struct Piece {
  std::size_t at;
  std::size_t length;
};

struct FramingCase {
  const char* name;
  Bytes input;
  std::size_t consumed;
  std::vector<Piece> messages; // what is dispatched, as pieces of the input
  std::map<FramingSkip, std::uint64_t> skips{};
  std::uint64_t bundles = 0;
};

Bytes with_tail(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<FramingCase> framing_cases() {
  using F = FramingSkip;
  const Bytes m1 = message(1);                               // 7 bytes
  const Bytes m3 = message(3, 20);                           // 23 bytes
  const Bytes biggest = game_message(kHp, Bytes(65'530, 7)); // L = 65,538
  const Bytes waiting = concat({varint_bytes(8'195), Bytes{0x04, 0x38}, Bytes(100, 9)});
  const Bytes skipped = concat({varint_bytes(8'196), Bytes{0x04, 0x38}, Bytes(100, 0)});
  Bytes bundle100{0x64, 0xFF, 0xFF, 0, 0, 0, 0}; // L = 100 with plain size 0
  bundle100.resize(98, 0x11);
  return {
      {"two messages and half a third: the two are dispatched, the third waits",
       concat({m1, m1, std::span(m3).first(10)}),
       14,
       {{0, 7}, {7, 7}}},
      {"L = 4 is only its length field: skipped and counted",
       with_tail({0x04}, m1),
       8,
       {{1, 7}},
       {{F::nothing_after_length, 1}}},
      {"L = 5 leaves one byte after the length field: dispatched, and ignored there",
       {0x05, 0xAA},
       2,
       {{0, 2}}},
      {"L = 5 whose one byte is a flag byte has nothing after it",
       {0x05, 0xF3},
       1,
       {},
       {{F::nothing_after_length, 1}}},
      {"a flag byte is skipped before the opcode", game_message(kHp, {1, 2}, 0xF0), 6, {{0, 6}}},
      {"zero bytes are skipped one at a time",
       with_tail({0, 0}, m1),
       9,
       {{2, 7}},
       {{F::zero_byte, 2}}},
      {"lengths 1, 2 and 3 are skipped",
       with_tail({0x01, 0x02, 0x03}, m1),
       10,
       {{3, 7}},
       {{F::length_1_or_2, 2}, {F::length_3_or_too_long, 1}}},
      {"L = 65,538 is accepted", biggest, biggest.size(), {{0, biggest.size()}}},
      {"a length field split across chunks waits", {0x80, 0x80}, 0, {}},
      {"a fifth length byte with its high bit set is skipped as garbage",
       {0x80, 0x80, 0x80, 0x80, 0x80},
       1,
       {},
       {{F::bad_length, 1}}},
      {"an incomplete message of L = 8,195 waits", waiting, 0, {}},
      {"an incomplete message of L = 8,196 loses its first byte",
       skipped,
       skipped.size(),
       {{1, 61}},
       {{F::incomplete_too_long, 1}, {F::zero_byte, skipped.size() - 62}}},
      {"a top-level bundle with L = 100 consumes 98 bytes",
       with_tail(bundle100, m1),
       105,
       {{98, 7}},
       {},
       1},
      {"a top-level bundle short of its last byte waits",
       Bytes(bundle100.begin(), bundle100.begin() + 97),
       0,
       {}},
  };
}

TEST_F(Framing, EachCaseOfTheTableIsCutAsExpected) {
  int number = 0;
  for (const FramingCase& c : framing_cases()) {
    SCOPED_TRACE(c.name);
    const std::string name = "framing-case-" + std::to_string(number++);
    DecoderContext ctx = new_combat_context(name, new_capture_store(), kSink);
    EXPECT_EQ(decode_stream(ctx, c.input), c.consumed);
    std::vector<Bytes> expected;
    for (Piece p : c.messages)
      expected.emplace_back(c.input.begin() + static_cast<long>(p.at),
                            c.input.begin() + static_cast<long>(p.at + p.length));
    EXPECT_EQ(dispatched(), reaching_parsers(expected));
    std::array<std::uint64_t, kFramingSkipCount> skips{};
    for (auto [why, n] : c.skips)
      skips[static_cast<std::size_t>(why)] = n;
    EXPECT_EQ(skips_of(ctx), skips);
    const auto stats = stats_of(ctx);
    EXPECT_EQ(stats ? stats->framing.bundle.count : 0, c.bundles);
  }
}

TEST_F(Framing, ALengthAbove65538IsSkippedByteByByte) {
  const Bytes input = concat({varint_bytes(65'539), Bytes{0x00, 0x8D}, Bytes(100, 0)});
  DecoderContext ctx = new_combat_context("framing-65539", new_capture_store(), kSink);
  decode_stream(ctx, input);
  EXPECT_EQ(skips_of(ctx)[static_cast<std::size_t>(FramingSkip::length_3_or_too_long)], 1u);
  EXPECT_TRUE(dispatched().empty()) << "nothing is dispatched from the bad length on";
}

TEST_F(Framing, FeedingDispatchesWhatIsCompleteAndKeepsTheRestForTheNextChunk) {
  const Bytes m1 = message(1), m2 = message(2), m3 = message(3, 20);
  DecoderContext ctx = new_combat_context("framing-feed", new_capture_store(), kSink);
  ctx.aligned = true; // in step with its stream already
  const Bytes first = concat({m1, m2, std::span(m3).first(10)});
  EXPECT_TRUE(feed_context(ctx, first, false));
  EXPECT_EQ(dispatched(), reaching_parsers({m1, m2}));
  EXPECT_EQ(ctx.accumulator.buffered_len(), 10u);
  EXPECT_TRUE(feed_context(ctx, std::span(m3).subspan(10), true));
  EXPECT_EQ(dispatched(), reaching_parsers({m3}));
  EXPECT_EQ(ctx.accumulator.buffered_len(), 0u);
  EXPECT_FALSE(feed_context(ctx, std::span(m1).first(3), true)) << "nothing whole yet";
}

// A stream picked up anywhere inside a message or inside a bundle's compressed bytes: a new
// context dispatches the messages that follow, and nothing cut out of the middle of another
// or out of the compressed bytes. An LZ4 block ends in literal bytes, so the bundle's last
// messages may stand there whole and may come first; each at most once and in order.
TEST_F(Framing, AContextPickedUpMidStreamDispatchesOnlyWholeMessagesThatFollow) {
  for (unsigned seed : {1u, 4711u, 20'240'917u}) {
    std::mt19937 random(seed);
    const auto damage_like = [&](int i) {
      Bytes body(24 + random() % 40);
      for (auto& b : body)
        b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : i);
      return game_message(kDamage, body);
    };
    std::vector<Bytes> inner, after;
    for (int i = 0; i < 40; ++i)
      inner.push_back(damage_like(i));
    for (int i = 0; i < 8; ++i)
      after.push_back(damage_like(100 + i));
    const auto joined = [](const std::vector<Bytes>& messages) {
      Bytes out;
      for (const Bytes& m : messages)
        out.insert(out.end(), m.begin(), m.end());
      return out;
    };
    const Bytes head = damage_like(200), bundle = bundle_message(joined(inner), true);
    const Bytes stream = concat({head, bundle, joined(after)});
    const std::vector<Bytes> whole_bundle = reaching_parsers(inner);
    for (std::size_t start = 1; start < head.size() + bundle.size(); ++start) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", picked up at " + std::to_string(start));
      DecoderContext ctx = new_combat_context("framing-mid", new_capture_store(), kSink);
      feed_context(ctx, std::span(stream).subspan(start), false);
      std::vector<Bytes> got = dispatched();
      const std::vector<Bytes> tail = reaching_parsers(after);
      ASSERT_GE(got.size(), tail.size());
      EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.end() - std::ssize(tail)));
      got.resize(got.size() - tail.size());
      if (start <= head.size()) {
        EXPECT_EQ(got, whole_bundle);
      } else {
        ASSERT_LE(got.size(), whole_bundle.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), whole_bundle.end() - std::ssize(got)))
            << "only the bundle's last messages, whole";
      }
    }
  }
}

TEST_F(Framing, TheLockedFlagOfAFeedReachesTheDispatchAndAShadowFeedLeavesItAlone) {
  const Bytes m = message(1);
  DecoderContext combat = new_combat_context("framing-locked", new_capture_store(), kSink);
  DecoderContext shadow = new_shadow_context("framing-locked-shadow", kSink);
  feed_context(combat, m, true);
  feed_context(combat, m, false);
  feed_shadow_context(shadow, m);
  const auto stats = stats_of(combat);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->counted.total, 2u);
  EXPECT_EQ(stats->counted.locked_pkts, 1u) << "counted as locked only while fed as locked";
  EXPECT_EQ(dispatched().size(), 2u) << "the shadow context hands nothing to the overlay";
  EXPECT_FALSE(shadow.locked);
  EXPECT_FALSE(stats_of(shadow)) << "a shadow context keeps no flow statistics";
  EXPECT_EQ(shadow.accumulator.counted(), 0u) << "a shadow feed is not charged to the budget";
}

// A chunk that an empty buffer would take whole is decoded without being buffered: only its
// incomplete tail stays, charged to the budget, and the next chunk completes it.
TEST_F(Framing, AChunkDecodedWhereItLiesBuffersOnlyWhatItLeaves) {
  const Bytes m1 = message(1);
  const Bytes m3 = message(3, 20);
  const auto diagnostics = std::make_shared<DecodeDiagnostics>();
  DecoderContext ctx = new_combat_context("framing-tail", new_capture_store(), kSink, diagnostics);
  feed_context(ctx, m1, false); // finds where messages start
  ASSERT_TRUE(ctx.aligned);
  dispatched();
  EXPECT_TRUE(feed_context(ctx, concat({m1, m1, std::span(m3).first(10)}), false));
  EXPECT_EQ(dispatched(), reaching_parsers({m1, m1}));
  EXPECT_EQ(ctx.accumulator.buffered_len(), 10u);
  EXPECT_EQ(ctx.accumulator.counted(), 10u);
  EXPECT_EQ(diagnostics->candidate_buffers->total.load(), 10u);
  EXPECT_TRUE(feed_context(ctx, Bytes(m3.begin() + 10, m3.end()), false));
  EXPECT_EQ(dispatched(), reaching_parsers({m3}));
  EXPECT_EQ(ctx.accumulator.buffered_len(), 0u);
  EXPECT_EQ(diagnostics->candidate_buffers->total.load(), 0u);
  EXPECT_EQ(stats_of(ctx)->counted.total, 4u);
}

// Messages that reach no parser are dumped with where they came from, when the packet-dump
// switch is on.
TEST(FramingBundles, ANestedLz4BundleDeliversItsInnerMessagesInOrder) {
  testing::FakePlatform fake;
  const DebugLines debug(fake);
  fake.env.set("QNVX_PACKET_DUMP", "1");
  auto unknown = [](std::uint8_t tag) { return message(tag, 1, {0x77, 0x37}); };
  const Bytes m1 = unknown(1), m2 = unknown(2), m3 = unknown(3), m4 = unknown(4), m5 = unknown(5);
  const Bytes inner = bundle_message(concat({m2, m3}), false);
  const Bytes outer = bundle_message(concat({m1, inner, m4}), true);
  DecoderContext ctx = new_combat_context("framing-nested", new_capture_store(), kSink);
  const Bytes input = concat({outer, m5});
  EXPECT_EQ(decode_stream(ctx, input), input.size());
  EXPECT_GE(ctx.diagnostics->framing.max_bundle_depth.load(), 1u);
  const auto stats = stats_of(ctx);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->framing.bundle.count, 1u);
  EXPECT_EQ(stats->framing.bundle.bytes, outer.size());
  EXPECT_EQ(stats->framing.bundle.largest, outer.size());
  dispatched();
  const std::string log = debug.log();
  const std::string_view dump = "unknown packet 77 37 ";
  std::string dumps;
  for (std::size_t at = 0; (at = log.find(dump, at)) != std::string::npos;) {
    at += dump.size();
    const std::size_t end = log.find('\n', at);
    dumps += log.substr(at, end - at + 1);
  }
  EXPECT_EQ(dumps, "bundle=true len=3 hex=77 37 01\n"
                   "bundle=true len=3 hex=77 37 02\n"
                   "bundle=true len=3 hex=77 37 03\n"
                   "bundle=true len=3 hex=77 37 04\n"
                   "bundle=false len=3 hex=77 37 05\n");
}

TEST_F(Framing, InsideABundleAMessageWithL100Consumes97AndMalformedOnesEndTheWalk) {
  const Bytes m1 = message(1), m2 = message(2), m3 = message(3);
  Bytes bundle100{0x64, 0xFF, 0xFF, 0, 0, 0, 0}; // L = 100, plain size 0: ignored
  bundle100.resize(97, 0x11);
  struct Case {
    const char* name;
    Bytes plain;
    std::vector<Bytes> delivered;
  };
  const Case cases[] = {
      {"L = 100 inside a bundle is 97 bytes", concat({bundle100, m1}), {m1}},
      {"zero bytes and a length of 3 are skipped", concat({Bytes{0, 0x03}, m1, m2}), {m1, m2}},
      {"a length of 2 ends the walk", concat({m1, Bytes{0x02}, m2}), {m1}},
      {"a message past the end ends the walk", concat({m1, std::span(m2).first(5)}), {m1}},
      {"nothing after the length field ends the walk", concat({m1, Bytes{0x04}, m3}), {m1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderContext ctx = new_combat_context("framing-walk", new_capture_store(), kSink);
    const Bytes outer = bundle_message(c.plain, true);
    EXPECT_EQ(decode_stream(ctx, outer), outer.size());
    EXPECT_EQ(dispatched(), reaching_parsers(c.delivered));
  }
}

TEST_F(Framing, ABundleWithAPlainSizeOutside1To5000000IsIgnored) {
  const Bytes m1 = message(1);
  for (std::uint32_t declared : {0u, 5'000'001u}) {
    SCOPED_TRACE(declared);
    DecoderContext ctx = new_combat_context("framing-plain", new_capture_store(), kSink);
    const Bytes bundle = bundle_message(m1, true, declared);
    EXPECT_EQ(decode_stream(ctx, bundle), bundle.size());
    EXPECT_TRUE(dispatched().empty());
  }
  DecoderContext ctx = new_combat_context("framing-plain", new_capture_store(), kSink);
  const Bytes larger = bundle_message(m1, true, 100); // more room than the block fills
  decode_stream(ctx, larger);
  EXPECT_EQ(dispatched(), reaching_parsers({m1})) << "the walk covers the bytes produced";
  // A match at offset 0: not a valid LZ4 block.
  const Bytes corrupt = testing::framed({0xFF, 0xFF, 10, 0, 0, 0, 0x00, 0x00, 0x00}, 2);
  EXPECT_EQ(decode_stream(ctx, corrupt), corrupt.size());
  EXPECT_TRUE(dispatched().empty());
}

// Bundles nested in bundles, one message of each level beside the next level's bundle.
Bytes nested_bundles(std::size_t levels) {
  Bytes plain = message(static_cast<std::uint8_t>(levels - 1));
  for (std::size_t level = levels - 1; level-- > 0;)
    plain = concat({message(static_cast<std::uint8_t>(level)), bundle_message(plain, false)});
  return bundle_message(plain, true);
}

TEST_F(Framing, BundlesNestedPastTheDepthCapAreDroppedWithoutACrash) {
  DecoderContext ctx = new_combat_context("framing-depth", new_capture_store(), kSink);
  const Bytes ten = nested_bundles(kMaxBundleDepth + 2); // depths 0 to 9
  EXPECT_EQ(decode_stream(ctx, ten), ten.size());
  const auto got = dispatched();
  ASSERT_EQ(got.size(), kMaxBundleDepth + 1) << "the levels down to depth 8";
  EXPECT_EQ(got.back(), reaching_parsers({message(static_cast<std::uint8_t>(kMaxBundleDepth))})[0]);
  const Bytes deep = nested_bundles(200);
  EXPECT_EQ(decode_stream(ctx, deep), deep.size());
  EXPECT_EQ(dispatched().size(), kMaxBundleDepth + 1);
}

TEST_F(Framing, OneTopLevelBundleDecompressesAtMost16MiBWithAllItHolds) {
  // Four bundles of 5,000,000 plain bytes each (zeros, then one message) inside a bundle:
  // the fourth would take the whole past 16 MiB.
  std::vector<Bytes> marks;
  Bytes four;
  for (std::uint8_t i = 1; i <= 4; ++i) {
    marks.push_back(message(i));
    Bytes plain(kMaxBundlePlain - marks.back().size(), 0);
    plain.insert(plain.end(), marks.back().begin(), marks.back().end());
    four = concat({four, bundle_message(plain, false)});
  }
  const Bytes top = bundle_message(bundle_message(four, false), true);
  ASSERT_LE(top.size(), kMaxMessageLength);
  DecoderContext ctx = new_combat_context("framing-budget", new_capture_store(), kSink);
  EXPECT_EQ(decode_stream(ctx, top), top.size());
  EXPECT_EQ(dispatched(), reaching_parsers({marks[0], marks[1], marks[2]}));
}

// The heads of a stalled buffer and how long each waits before the resync.
TEST_F(Framing, AStalledHeadWaitsItsTimeoutThenResyncs) {
  struct Case {
    const char* name;
    Bytes head;
    int kind; // 0 combat, 1 nickname, 2 shadow
    std::chrono::milliseconds timeout;
    std::size_t jump; // a known head keeps its place: its length field ends at its opcode
  };
  const Bytes unknown = concat({varint_bytes(40), Bytes{0x99, 0x99}, Bytes(5, 1)});
  const Bytes damage = concat({varint_bytes(40), Bytes{0x04, 0x38}, Bytes(5, 1)});
  const Bytes bundle = concat({varint_bytes(40), Bytes{0xFF, 0xFF}, Bytes(5, 1)});
  const Case cases[] = {
      {"head 99 99 on a combat context", unknown, 0, 10ms, 1},
      {"head 04 38 on a combat context", damage, 0, 200ms, 0},
      {"head 04 38 on a nickname context", damage, 1, 1000ms, 0},
      {"head 04 38 on a shadow context", damage, 2, 1000ms, 0},
      {"a bundle head", bundle, 0, 200ms, 0},
      {"a head without opcode", {0x80}, 0, 200ms, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = new_capture_store();
    DecoderContext ctx = c.kind == 0   ? new_combat_context("framing-stall", store, kSink)
                         : c.kind == 1 ? new_nickname_context("framing-stall", store, kSink)
                                       : new_shadow_context("framing-stall", kSink);
    EXPECT_EQ(decode_stream(ctx, c.head), 0u);
    clock_.advance(c.timeout - 1ms);
    EXPECT_EQ(decode_stream(ctx, c.head), 0u);
    EXPECT_EQ(ctx.diagnostics->framing.resyncs.load(), 0u);
    clock_.advance(1ms);
    EXPECT_EQ(decode_stream(ctx, c.head), c.jump);
    EXPECT_EQ(ctx.diagnostics->framing.resyncs.load(), 1u);
    EXPECT_EQ(decode_stream(ctx, c.head), 0u) << "the timer starts again from the resync";
    EXPECT_EQ(ctx.diagnostics->framing.resyncs.load(), 1u);
  }
}

// The head's stall runs out while its body is still on the way: the resync keeps the head,
// and the message is whole once the rest arrives.
TEST_F(Framing, AKnownMessageWhoseBodyComesAfterTheStallTimeoutIsKept) {
  DecoderContext ctx = new_combat_context("framing-late-body", new_capture_store(), kSink);
  ctx.aligned = true;
  const Bytes late = message(4, 30, kDamage);
  EXPECT_FALSE(feed_context(ctx, std::span(late).first(3), true));
  clock_.advance(250ms);
  EXPECT_FALSE(feed_context(ctx, std::span(late).subspan(3, 10), true));
  EXPECT_EQ(ctx.diagnostics->framing.resyncs.load(), 1u) << "the stall ran out";
  EXPECT_TRUE(feed_context(ctx, std::span(late).subspan(13), true));
  EXPECT_EQ(dispatched(), reaching_parsers({late}));
}

TEST_F(Framing, AnotherHeadRestartsTheStallTimer) {
  DecoderContext ctx = new_combat_context("framing-stall-head", new_capture_store(), kSink);
  const Bytes a = concat({varint_bytes(40), Bytes{0x04, 0x38}, Bytes(5, 1)});
  const Bytes b = concat({varint_bytes(40), Bytes{0x05, 0x38}, Bytes(5, 1)});
  EXPECT_EQ(decode_stream(ctx, a), 0u);
  clock_.advance(150ms);
  EXPECT_EQ(decode_stream(ctx, b), 0u);
  clock_.advance(150ms);
  EXPECT_EQ(decode_stream(ctx, b), 0u);
  EXPECT_EQ(ctx.diagnostics->framing.resyncs.load(), 0u);
  clock_.advance(50ms);
  EXPECT_EQ(decode_stream(ctx, b), 0u) << "a known head keeps its place";
  EXPECT_EQ(ctx.diagnostics->framing.resyncs.load(), 1u);
}

TEST(Resync, TheStrictScanFindsThreeChainedMessagesAndTheLooseScanAKnownPair) {
  const Bytes chained = message(7, 2, {0x11, 0x38}); // L = 8, a pair the loose scan ignores
  const Bytes garbage{0x40, 0x99, 0x99, 0x99, 0x99}; // an incomplete head of L = 64
  struct Case {
    const char* name;
    Bytes bytes;
    ResyncJump expected;
  };
  const Case cases[] = {
      {"three chained messages at offset 5",
       concat({garbage, chained, chained, chained}),
       {5, true}},
      {"only two chained messages", concat({garbage, chained, chained}), {1, false}},
      {"a known pair behind its length field",
       concat({garbage, Bytes{0x20, 0x04, 0x38, 0x01}}),
       {5, false}},
      {"a known pair behind a length field and a flag byte",
       concat({garbage, Bytes{0x20, 0xF1, 0x04, 0x38}}),
       {5, false}},
      {"a known pair with no length field before it",
       Bytes{0x40, 0x99, 0x04, 0x38, 0x99},
       {2, false}},
      {"fewer than 3 bytes", Bytes{0x40, 0x01}, {1, false}},
      {"a second length field in the last byte, its message past the end",
       Bytes{0x40, 0x09, 0x00, 0x36, 0x01, 0x02, 0x03, 0x07},
       {1, false}},
      {"a known head waiting for its body keeps its place",
       Bytes{0x20, 0x04, 0x38, 0x01},
       {0, false}},
      {"a known head behind a flag byte keeps its place",
       Bytes{0x20, 0xF1, 0x04, 0x38},
       {0, false}},
      {"a third length field as the last byte",
       concat({garbage, chained, chained, Bytes{0x40}}),
       {1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes exact(c.bytes.begin(), c.bytes.end()); // no room past the end to read quietly
    const ResyncJump got = resync_jump(exact);
    EXPECT_EQ(got.jump, c.expected.jump);
    EXPECT_EQ(got.strict, c.expected.strict);
  }
}

TEST(Accumulator, A300KiBCandidateChunkKeepsItsLast256KiB) {
  const auto budget = std::make_shared<CandidateBudget>();
  Bytes chunk(300 * 1024);
  for (std::size_t i = 0; i < chunk.size(); ++i)
    chunk[i] = static_cast<std::uint8_t>(i * 13);
  StreamAccumulator acc(budget);
  acc.accumulate(Bytes{1, 2, 3}, false);
  acc.accumulate(chunk, false);
  Bytes kept;
  acc.snapshot(kept);
  EXPECT_EQ(kept, Bytes(chunk.end() - 262'144, chunk.end()));
  EXPECT_EQ(acc.counted(), 262'144u);
  EXPECT_EQ(budget->total.load(), 262'144u);
  acc.consume(100);
  EXPECT_EQ(budget->total.load(), 262'044u);
  acc.reset();
  EXPECT_EQ(budget->total.load(), 0u);
  EXPECT_EQ(acc.buffered_len(), 0u);
}

TEST(Accumulator, AChunkOverTheCandidateBudgetIsRefused) {
  const auto budget = std::make_shared<CandidateBudget>();
  {
    std::vector<std::unique_ptr<StreamAccumulator>> full;
    for (int i = 0; i < 8; ++i) { // 8 x 256 KiB: the whole 2 MiB budget
      full.push_back(std::make_unique<StreamAccumulator>(budget));
      full.back()->accumulate(Bytes(262'144), false);
    }
    EXPECT_EQ(budget->total.load(), kCandidateBudget);
    StreamAccumulator acc(budget);
    acc.accumulate(Bytes(1), false);
    EXPECT_EQ(acc.buffered_len(), 0u) << "refused";
    acc.accumulate(Bytes(262'145), false);
    EXPECT_EQ(acc.buffered_len(), 262'144u) << "a larger chunk skips the budget and is trimmed";
    acc.reset();
    acc.accumulate(Bytes(1000), true);
    EXPECT_EQ(acc.buffered_len(), 1000u) << "a locked feed is not charged";
  }
  EXPECT_EQ(budget->total.load(), 0u) << "dropped buffers give their shares back";
}

TEST(Accumulator, EachBudgetCountsOnlyItsOwnBuffers) {
  const auto one = std::make_shared<CandidateBudget>(), other = std::make_shared<CandidateBudget>();
  StreamAccumulator a(one), b(other), alone;
  a.accumulate(Bytes(10), false);
  b.accumulate(Bytes(20), false);
  alone.accumulate(Bytes(30), false);
  EXPECT_EQ(one->total.load(), 10u);
  EXPECT_EQ(other->total.load(), 20u);
  EXPECT_EQ(alone.counted(), 30u) << "a buffer made without a budget has one of its own";
}

TEST(Accumulator, ALockedBufferHoldsUpTo50MiB) {
  StreamAccumulator acc;
  acc.accumulate(Bytes(kLockedBufferLimit - 1), true);
  acc.accumulate(Bytes(1), true);
  EXPECT_EQ(acc.buffered_len(), kLockedBufferLimit);
  acc.accumulate(Bytes{9, 9}, true);
  EXPECT_EQ(acc.buffered_len(), 2u) << "emptied and refilled from the chunk";
}

// Random bytes, random messages and random bundles, cut into random chunks and fed to the
// three kinds of context on a moving clock: nothing crashes and every buffer stays bounded.
TEST_F(Framing, RandomInputNeverBreaksTheFraming) {
  std::mt19937 random(20'240'917);
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  auto noise = [&](std::size_t n) {
    Bytes b(n);
    for (auto& x : b)
      x = static_cast<std::uint8_t>(random());
    return b;
  };
  const auto diagnostics = std::make_shared<DecodeDiagnostics>();
  for (int round = 0; round < 40; ++round) {
    auto store = new_capture_store();
    DecoderContext combat = new_combat_context("fuzz", store, kSink, diagnostics);
    DecoderContext nickname = new_nickname_context("fuzz:nickname", store, kSink, diagnostics);
    DecoderContext shadow = new_shadow_context("fuzz", kSink, diagnostics);
    for (int step = 0; step < 60; ++step) {
      Bytes piece;
      switch (pick(4)) {
      case 0:
        piece = noise(pick(400));
        break;
      case 1:
        piece = message(static_cast<std::uint8_t>(pick(256)), pick(50), {0x04, 0x38});
        break;
      case 2:
        piece = bundle_message(concat({message(1), noise(pick(60))}), pick(2) == 0);
        break;
      default:
        piece = testing::framed(concat({Bytes{0xFF, 0xFF}, noise(pick(80))}), 2);
        break;
      }
      if (pick(3) == 0) piece.resize(piece.size() / 2); // cut short
      const bool locked = pick(2) == 0;
      feed_context(combat, piece, locked);
      feed_context(nickname, piece, false);
      feed_shadow_context(shadow, piece);
      EXPECT_LE(combat.accumulator.buffered_len(),
                locked ? kLockedBufferLimit : kCandidateBufferLimit);
      EXPECT_LE(decode_stream(nickname, piece), piece.size());
      clock_.advance(std::chrono::milliseconds(pick(300)));
    }
  }
  dispatched();
  EXPECT_EQ(diagnostics->candidate_buffers->total.load(), 0u)
      << "the contexts' buffers gave their shares back";
}

TEST(FramingLog, WritesTheNotesResyncBundleAndBufferLines) {
  testing::FakePlatform fake;
  const DebugLines debug(fake);
  DecoderContext ctx = new_combat_context("k", new_capture_store(), kSink);
  decode_stream(ctx, message(1, 4, kDamage));
  const Bytes partial = concat({varint_bytes(40), Bytes{0x04, 0x38}, Bytes(5, 1)});
  for (int i = 0; i < 42; ++i)
    decode_stream(ctx, partial); // the first pass records the stall, none resyncs
  fake.clock.advance(200ms);
  decode_stream(ctx, partial);
  DecoderContext late = new_combat_context("late", new_capture_store(), kSink);
  decode_stream(late, message(1, 4, kDamage));
  fake.clock.advance(1001ms);
  decode_stream(late, partial); // more than 1 s after the damage message: no note
  decode_stream(ctx, nested_bundles(3));
  // Buffers charged to one budget of their own, as the contexts of one capture are.
  const auto budget = std::make_shared<CandidateBudget>();
  StreamAccumulator acc(budget);
  acc.accumulate(Bytes(300'000), false);
  std::vector<std::unique_ptr<StreamAccumulator>> full;
  for (int i = 0; i < 8; ++i)
    (full.emplace_back(std::make_unique<StreamAccumulator>(budget)))
        ->accumulate(Bytes(250'000), false);
  dispatched();
  const auto stats = stats_of(ctx);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->framing.align_dropped, 3u);
  const std::string out = debug.log();
  EXPECT_NE(out.find("[METER-0438-ALIGN] port=k at=0 len_field=40 consumed=37 next2=0000 "
                     "buf_left=8\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[METER-0438-ALIGN] capped at 40 (dropped 1)\n"), std::string::npos);
  EXPECT_EQ(out.find("(dropped 2)"), std::string::npos);
  EXPECT_EQ(out.find("[METER-0438-ALIGN] port=late"), std::string::npos);
  EXPECT_NE(out.find("[k] stream stalled for 200ms with buffer_size=8 forcing resync -> "
                     "[METER-RESYNC] jump=0 candidate=Some((4, 56)) skipped_bytes=0 "
                     "strict=0/1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[METER-BUNDLE] new max nest depth=1 payload_len="), std::string::npos);
  EXPECT_NE(out.find("[METER-BUNDLE] new max nest depth=2 payload_len="), std::string::npos);
  EXPECT_EQ(out.find("nest depth=0"), std::string::npos);
  EXPECT_NE(out.find("[METER-BUF] overflow trimmed: locked=false dropped_old=0B kept=262144B "
                     "incoming=300000B limit=262144B\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[METER-BUF] candidate buffer over global budget, drop 250000B "
                     "(global=2012144B)\n"),
            std::string::npos)
      << out;
}

} // namespace
} // namespace qnvx::capture
