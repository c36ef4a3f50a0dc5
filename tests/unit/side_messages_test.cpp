#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/framing.h"
#include "capture/hex_text.h"
#include "capture/opcode_dispatch.h"
#include "capture/parser/party_roster_message.h"
#include "capture/parser/side_messages.h"
#include "damage_messages.h"
#include "fake_platform.h"
#include "recording_sink.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::concat;
using testing::u32_bytes;
using testing::varints;
using V = std::vector<std::string>;

Bytes u16_bytes(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
Bytes u64_bytes(std::uint64_t v) {
  return concat(
      {u32_bytes(static_cast<std::uint32_t>(v)), u32_bytes(static_cast<std::uint32_t>(v >> 32))});
}
Bytes text_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A combat context whose records go to a recording sink, on the fake platform with debug lines
// beside the fake executable. The context counts in diagnostics of its own, whose parser notes
// (counters, throttles, the last roster report) the parsers called directly share.
class SideMessageTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  std::shared_ptr<testing::RecordingSink> recording = std::make_shared<testing::RecordingSink>();
  testing::RecordingSink& sink = *recording;
  DecoderContext ctx = new_combat_context("side", new_capture_store(), recording);
  SideMessageNotes& notes = ctx.diagnostics->side_messages;
  RosterReports& reports = ctx.diagnostics->roster_reports;

  void SetUp() override {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    debug_mode_ = base::DEBUG_MODE.exchange(true);
  }
  void TearDown() override { base::DEBUG_MODE = debug_mode_; }

  void dispatch(const Bytes& payload) {
    dispatch_game_message(ctx, testing::framed(payload, 3), false);
  }
  // The sink's lines since the last call.
  V new_lines() {
    const V all = sink.lines();
    const V fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())),
                  all.end());
    seen_ = all.size();
    return fresh;
  }
  std::string log() const { return testing::read_file(fake.paths.exe.parent_path() / "debug.log"); }
  std::size_t count(std::string_view text) const { return testing::count_occurrences(log(), text); }
  bool logged(std::string_view text) const { return count(text) > 0; }

private:
  std::size_t seen_ = 0;
  bool debug_mode_ = false;
};

using HitPointMessage = SideMessageTest;
using EntityInfoMessage = SideMessageTest;
using SummonMessages = SideMessageTest;
using ZoneMessage = SideMessageTest;
using BuffMessage = SideMessageTest;
using PartyRosterMessage = SideMessageTest;
using CharacterNameMessage = SideMessageTest;
using CombatPowerMessage = SideMessageTest;
using AetherScan = SideMessageTest;
using SideMessages = SideMessageTest;

// Eight FF bytes, then 07 02 06 two bytes on and the owner behind it.
Bytes summon_tail(std::uint16_t owner) {
  return concat({Bytes(8, 0xFF), Bytes{0x11, 0x07, 0x02, 0x06}, u16_bytes(owner), Bytes{0}});
}

Bytes hp_fast(std::uint32_t id, const Bytes& tail) {
  return concat({Bytes{0x00, 0x8D}, varints({id}), Bytes{0x02, 0x01, 0x00}, tail});
}

TEST(HexText, EachByteIsTwoUpperCaseDigits) {
  const Bytes bytes{0x0A, 0xFF, 0x38, 0x00};
  EXPECT_EQ(hex_byte_list(bytes), (V{"0A", "FF", "38", "00"}));
  EXPECT_EQ(hex_spaced(bytes), "0A FF 38 00");
  EXPECT_EQ(hex_spaced(bytes, 2), "0A FF");
  EXPECT_TRUE(hex_byte_list(Bytes{}).empty());
}

// Hand-typed hex: each word is one byte or nothing.
TEST(HexText, TypedHexGivesOneByteForEachWordThatReadsAsOne) {
  const std::pair<const char*, Bytes> cases[] = {
      {"2a 38 zz 01", {0x2A, 0x38, 0x01}},
      {"  2A\t38\n\n0ff +7 ", {0x2A, 0x38, 0xFF, 0x07}},
      {"100 -1 ++1 + 0x10 1g", {}},
      {"zz", {}},
      {"", {}},
  };
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(hex_bytes_of_text(text), bytes) << text;
}

TEST_F(HitPointMessage, TheFastPathTakesFiveBytesOfHitPointsFromId100On) {
  dispatch(hp_fast(99, Bytes(5, 0xFF)));
  EXPECT_TRUE(new_lines().empty()) << "an id below 100 is ignored";
  dispatch(hp_fast(100, Bytes(5, 0xFF)));
  dispatch(hp_fast(100, Bytes(5, 0x00)));
  EXPECT_EQ(new_lines(), (V{"hp 100 1099511627775 fast", "hp 100 0 fast"}));
  EXPECT_TRUE(logged("[METER-HP-FOR] big-hp raw tid=100 hp=1099511627775 len=11 "
                     "hex=00 8D 64 02 01 00 FF FF FF FF FF\n"))
      << log();
  EXPECT_TRUE(logged("[HP8D] tail_dist off=+7 sum=1 hits=1 full=0 truncated=1\n"))
      << "the first message reports at once";

  EXPECT_FALSE(parse_hp_update(notes, sink, hp_fast(100, Bytes{1, 2, 3, 4})));
  EXPECT_TRUE(new_lines().empty()) << "four bytes publish nothing";
  fake.clock.advance(60s);
  EXPECT_FALSE(parse_hp_update(notes, sink, hp_fast(100, Bytes{1, 2, 3, 4})));
  EXPECT_TRUE(logged("[HP8D] tail_dist off=+7 sum=2 hits=4 full=0 truncated=4\n"))
      << "every message counts, the short ones too";
  EXPECT_TRUE(logged("[HP8D] tail_dist off=+7 v=0 c=1 sum=2 hits=4\n"));
  EXPECT_TRUE(logged("[HP8D] tail_dist off=+7 v=255 c=1 sum=2 hits=4\n"));

  for (int i = 0; i < 5; ++i)
    dispatch(hp_fast(200, Bytes{0x81, 0xF0, 0xFA, 0x02, 0x00})); // 50,000,001
  EXPECT_EQ(count("big-hp raw tid=200"), 3u) << "three lines a second";
  EXPECT_EQ(new_lines(), V(5, "hp 200 50000001 fast")) << "but every message is published";
}

Bytes rage_list(std::uint32_t count, std::uint8_t kind, std::int32_t value) {
  Bytes out = varints({count});
  for (std::uint32_t i = 0; i < count; ++i)
    out = concat({out, Bytes{kind}, u32_bytes(static_cast<std::uint32_t>(value))});
  return out;
}

Bytes hp_generic(std::uint8_t flags, const Bytes& lists) {
  return concat({Bytes{0x00, 0x8D}, varints({100}), Bytes{flags}, lists});
}

TEST_F(HitPointMessage, GenericListsPublishHitPointsAndRage) {
  const Bytes minus_five = concat({varints({1}), Bytes{0}, u64_bytes(std::uint64_t(-5))});
  dispatch(hp_generic(0x03, concat({rage_list(1, 2, 50), minus_five})));
  EXPECT_EQ(new_lines(), V{"rage 100 50 max=None"})
      << "a negative hp publishes neither death nor life";
  EXPECT_TRUE(logged("[HP8D] neg_hp_skipped n=1 actor=100 hp=-5（不发布生死，只发布 "
                     "hp>=0）\n"));
  EXPECT_TRUE(logged("[HP8D] generic n=1 actor=100 flags=0x03 rage=Some(50) "
                     "max_rage=None hp=Some(-5) max_hp=None complete=true\n"))
      << log();

  const Bytes both = concat({varints({2}), Bytes{2}, u32_bytes(10), Bytes{9}, u32_bytes(90)});
  const Bytes hp = concat({varints({2}), Bytes{0}, u64_bytes(7), Bytes{0}, u64_bytes(8)});
  dispatch(hp_generic(0x03, concat({both, hp, Bytes{0xEE}})));
  EXPECT_EQ(new_lines(), (V{"hp 100 8", "rage 100 10 max=Some(90)"}));
  EXPECT_TRUE(logged("rage=Some(10) max_rage=Some(90) hp=Some(8) max_hp=None "
                     "complete=false\n"))
      << "the last entry of a kind wins";

  // Six rage entries are too many: the legacy reading takes varint, varint, hp.
  dispatch(hp_generic(0x03, concat({varints({6}), Bytes(30, 1), u32_bytes(44)})));
  EXPECT_TRUE(logged("[HP8D] not_parsed n=1 reason=generic-fail flags=0x03 len=39 "
                     "hex=03 06 01 01"));
  EXPECT_EQ(new_lines(), V{"hp 100 16843009"});
  dispatch(hp_generic(0x00, concat({varints({1, 2}), u32_bytes(1'000'000'001)})));
  dispatch(hp_generic(0x00, concat({varints({1, 2}), u32_bytes(0)})));
  EXPECT_TRUE(logged("reason=flags0"));
  EXPECT_EQ(new_lines(), V{"hp 100 0"}) << "a legacy hp above 1,000,000,000 is refused";

  EXPECT_FALSE(parse_hp_update(notes, sink, hp_generic(0x04, {})));
  EXPECT_TRUE(logged("[HP8D] unparsed n=1 flags=0x04 count=255 tag=FF len=4 hex=04\n")) << log();
}

TEST_F(HitPointMessage, AuthoritativeHitPointsNeedAnIdAndAMaximumInRange) {
  const struct {
    std::uint32_t id, max;
    bool accepted;
  } cases[] = {
      {100, 50'000'000, true}, {9'999'999, 1, true}, {99, 1, false},
      {10'000'000, 1, false},  {100, 0, false},      {100, 50'000'001, false},
  };
  for (const auto& c : cases) {
    const Bytes message = concat({Bytes{0x1B, 0x92}, varints({c.id, 4'000'000'000u, c.max})});
    EXPECT_EQ(parse_hp_authoritative(sink, message), c.accepted) << c.id << " " << c.max;
    EXPECT_EQ(new_lines(),
              c.accepted ? V{fmt::format("exact-hp {} 4000000000/{}", c.id, c.max)} : V{});
  }
}

TEST_F(EntityInfoMessage, OneRecordPerIdAndHalfSecond) {
  const auto info = [](std::uint32_t id) {
    return concat({Bytes{0x21, 0x8D}, varints({id, 3}), Bytes{0x2A}});
  };
  const auto record = [](std::uint32_t id) {
    return fmt::format("entity {} type=Some(3) tail=Some(42) len=6", id);
  };
  dispatch(info(500));
  fake.clock.advance(300ms);
  dispatch(info(500));
  EXPECT_EQ(new_lines(), V{record(500)});
  fake.clock.advance(200ms);
  dispatch(info(500));
  EXPECT_EQ(new_lines(), V{record(500)});
  dispatch(Bytes{0x21, 0x8D, 0x05});
  EXPECT_EQ(new_lines(), V{"entity 5 type=None tail=None len=3"});

  // With 500 and 5 in it, 254 more ids make 256: 500 is still throttled. One more makes
  // 257, and the next message empties the map before its lookup.
  for (std::uint32_t id = 1000; id < 1254; ++id)
    dispatch(info(id));
  EXPECT_EQ(new_lines().size(), 254u);
  dispatch(info(500));
  EXPECT_TRUE(new_lines().empty()) << "500 was accepted a moment ago";
  dispatch(info(1254));
  dispatch(info(500));
  EXPECT_EQ(new_lines(), (V{record(1254), record(500)}));
}

TEST_F(SummonMessages, SummonsAndSpawnsBindTheirOwners) {
  const auto summon = [](std::uint32_t id, std::uint32_t owner) {
    return concat({Bytes{0x04, 0x8D}, varints({id}), Bytes(4, 0), varints({owner})});
  };
  dispatch(summon(5000, 5000));
  EXPECT_TRUE(new_lines().empty()) << "its own owner";
  EXPECT_FALSE(
      parse_summon(sink, concat({Bytes{0x04, 0x8D}, varints({5000}), Bytes{0, 0, 1, 0, 7}})));
  EXPECT_FALSE(parse_summon(sink, summon(99, 7)));
  dispatch(summon(5000, 7));

  // A spawn with its mob code before 00 40 02 and an owner in the tail.
  const Bytes tail = summon_tail(8);
  dispatch(concat({Bytes{0x41, 0x36}, varints({6000}), Bytes{0x39, 0x30, 0x00},
                   Bytes{0x00, 0x40, 0x02}, tail}));
  EXPECT_TRUE(logged("[METER-MOB] 41 36 registered target=6000 mob_code=12345\n"));
  EXPECT_EQ(new_lines(),
            (V{"summon owner=7 summon=5000", "mob 6000 code=12345", "summon owner=8 summon=6000"}));

  // The marker at offset 1 leaves no room for a code (target 0x40); the tail still binds.
  EXPECT_TRUE(parse_mob_spawn(sink, concat({Bytes{0x41, 0x00, 0x40, 0x02}, tail})));
  EXPECT_TRUE(logged("[METER-MOB] 41 36 marker@1 (<3, no room) target=64 len=19\n"));
  // Without a marker, under the short key of a large target.
  EXPECT_TRUE(parse_mob_spawn(sink, concat({Bytes{0x41, 0x36}, varints({1'000'001}), tail})));
  EXPECT_TRUE(logged("[METER-MOB] 41 36 no marker found target=1000001 len=20 "
                     "hex=[65, 54, 193, 132, 61, 255"));
  EXPECT_FALSE(parse_mob_spawn(sink, concat({Bytes{0x41, 0x36}, varints({70}), Bytes(8, 0xFF),
                                             Bytes{0x07, 0x02, 0x06, 0x46, 0x00}})))
      << "an owner equal to the key";
  EXPECT_FALSE(parse_mob_spawn(sink, Bytes{0x41, 0x36, 0x00, 0x00, 0x40, 0x02}));
  EXPECT_EQ(new_lines(), (V{"summon owner=8 summon=64", "summon owner=8 summon=16961"}))
      << "no code read";
}

TEST_F(ZoneMessage, OnlyZoneChangeZeroIsAZoneChange) {
  EXPECT_FALSE(parse_zone_change(sink, Bytes{0x23, 0x36, 0x01}));
  EXPECT_FALSE(parse_zone_change(sink, Bytes{0x23, 0x36}));
  dispatch(Bytes{0x23, 0x36, 0x00});
  dispatch(Bytes{0x23, 0x36, 0x00, 0x07});
  EXPECT_EQ(new_lines(), (V{"zone", "zone"}));
}

struct Buff {
  std::uint8_t op = 0x2A;
  std::uint32_t target = 900;
  std::uint32_t code = 20'012'345;
  std::uint32_t duration = 10'000;
  std::uint64_t expiry = 0;
  std::uint32_t actor = 7;
  bool one_byte = false; // one byte between the target and the varint instead of two
};

Bytes buff_message(const Buff& b) {
  return concat({Bytes{b.op, 0x38}, varints({b.target}), b.one_byte ? Bytes{0} : Bytes{0, 0},
                 varints({5}), u32_bytes(b.code), u32_bytes(b.duration), u32_bytes(0),
                 u64_bytes(b.expiry), varints({b.actor})});
}

TEST_F(BuffMessage, TimedAndPermanentBuffsReachTheSink) {
  dispatch(buff_message({.op = 0x2B, .duration = 1000, .one_byte = true}));
  EXPECT_EQ(new_lines(),
            V{"buff target=900 actor=7 skill=20012345 duration=1000 fresh=false expiry=None op=2B"})
      << "the alternative layout of 2B 38, duration and actor behind its code";
  EXPECT_TRUE(parse_buff_add(sink, buff_message({.op = 0x2A, .one_byte = true})));
  EXPECT_TRUE(new_lines().empty()) << "2A 38 has no alternative layout: its code is skipped";

  dispatch(buff_message({.duration = 3'600'001}));
  dispatch(buff_message({.duration = 3'600'000, .expiry = 1'700'000'005'000}));
  dispatch(buff_message({.code = 150'000'000, .duration = 0xFFFFFFFF}));
  EXPECT_EQ(new_lines(), (V{"buff target=900 actor=7 skill=20012345 duration=3600000 fresh=true "
                            "expiry=Some(1700000005000) op=2A",
                            "permanent target=900 actor=7 skill=150000000 op=2A len=28"}));
  EXPECT_TRUE(logged("[METER-BUFF] duration suspicious DROPPED target=900 actor=7 "
                     "skill=20012345 duration_ms=3600001 opcode=2A38 packet_len=28"));
  EXPECT_TRUE(logged("[BUFF-SRV] skill=20012345 fresh=true dur=3600000 st_lo=3487923080 "
                     "st_hi=395 st_u64=1700000005000 local_now=1700000000000 "
                     "delta=5000\n"))
      << log();

  EXPECT_TRUE(parse_buff_add(sink, buff_message({.code = 30'000'000})));
  EXPECT_TRUE(logged("[METER-BUFF] buff skipped target=900 skill=30000000 opcode=2A38 "
                     "packet_len=28"));
  EXPECT_FALSE(parse_buff_add(sink, buff_message({.actor = 1})));
  EXPECT_TRUE(new_lines().empty());

  dispatch(buff_message({.code = 118'000'001, .duration = 500}));
  EXPECT_TRUE(logged("[METER-BUFF] STACKPROBE short=1180 skill=118000001 op=2A "
                     "target=900 at_off=4 b0=00 b1=00 unk=5 len=28 hex=2A 38"));
  EXPECT_TRUE(logged("[METER-BUFF] STACKPROBE-DUR short=1180 skill=118000001 dur=500\n"));
  EXPECT_EQ(new_lines(),
            V{"buff target=900 actor=7 skill=118000001 duration=500 fresh=true expiry=None op=2A"});
}

Bytes removal(std::uint32_t count, std::uint32_t declared) {
  Bytes out = concat({Bytes{0x2C, 0x38}, varints({900, declared})});
  for (std::uint32_t i = 0; i < count; ++i)
    out = concat({out, varints({1, 20'000'000 + i, 3})});
  return out;
}

TEST_F(BuffMessage, RemovalsEndPermanentBuffsOnlyInBatchesOfFive) {
  dispatch(removal(4, 4));
  EXPECT_TRUE(new_lines().empty());
  EXPECT_TRUE(logged("[METER-BUFF] buff removed entity=900 count=4 batched=false "
                     "codes=[20000000, 20000001, 20000002, 20000003]\n"))
      << log();
  EXPECT_TRUE(logged("[METER-BUFF] buff removed raw entity=900 len=29 offset=29 "
                     "exhausted=true hex=2C 38"));
  dispatch(removal(5, 5));
  EXPECT_EQ(new_lines(), V{"removed 900"});

  // A count the bytes cannot hold is refused before anything is reserved.
  EXPECT_FALSE(parse_buff_remove(sink, removal(5, 0xFFFFFFFF)));
  EXPECT_FALSE(parse_buff_remove(sink, removal(5, 0x55555556))); // 3 x count wraps 32 bits to 2
  EXPECT_FALSE(parse_buff_remove(sink, removal(5, 6)));
  EXPECT_FALSE(parse_buff_remove(sink, concat({Bytes{0x2C, 0x38}, varints({0, 0})})));
  EXPECT_TRUE(new_lines().empty());
}

struct Member {
  std::uint8_t slot = 1;
  std::string_view name = "Alpha";
  std::uint32_t job = 5;
  std::uint32_t level = 50;
  std::uint64_t power = 1'234'567;
  std::uint16_t world = 1001;
  std::optional<std::uint16_t> echo = std::nullopt; // the world id when none
  Bytes gap = {};
};

constexpr std::uint32_t kGear = 900;

std::uint64_t character_id(const Member& m) {
  return std::uint64_t{m.world} << 48 | (1000u + m.slot);
}

Bytes member_record(const Member& m) {
  return concat({Bytes{0x00, m.slot}, u64_bytes(character_id(m)),
                 Bytes{static_cast<std::uint8_t>(m.name.size())}, text_bytes(m.name),
                 u32_bytes(m.job), u32_bytes(m.level), u32_bytes(kGear), m.gap,
                 u16_bytes(m.echo.value_or(m.world)), Bytes{1, 2, 3}, u64_bytes(m.power)});
}

Bytes roster_message(std::uint32_t declared, std::initializer_list<Member> members) {
  Bytes out = concat({Bytes{0x02, 0x97, 0, 0, 0, 0, 5}, text_bytes("Party"), Bytes{1},
                      u32_bytes(77), Bytes(13, 0), varints({declared})});
  for (const Member& m : members)
    out = concat({out, member_record(m)});
  return out;
}

// The sink's line of a roster of party "Party" in dungeon 77.
std::string roster_line(bool complete, std::initializer_list<Member> members) {
  V records;
  for (const Member& m : members)
    records.push_back(fmt::format("{}/{}/{}/{}/{}/{}/{}/{}", m.name, m.job, m.power,
                                  character_id(m), m.level, kGear, m.world, m.slot));
  return fmt::format("roster Party dungeon=77 complete={} [{}]", complete,
                     fmt::join(records, ", "));
}

const Member kAlpha{}, kBravo{.slot = 2, .name = "Bravo", .job = 45};
const Member kCharlie{.slot = 3, .name = "Charlie", .job = 30};
const Member kDelta{.slot = 4, .name = "Delta", .job = 47, .gap = {9, 9, 9}};

TEST_F(PartyRosterMessage, DecodesEveryMemberWithItsJobAndReportsOnce) {
  const Bytes roster = roster_message(4, {kAlpha, kBravo, kCharlie, kDelta});
  dispatch(roster);
  dispatch(roster);
  EXPECT_EQ(new_lines(), V(2, roster_line(true, {kAlpha, kBravo, kCharlie, kDelta})))
      << "Delta's job behind a gap of three bytes";
  EXPECT_EQ(count("[ROSTER-SUM] party='Party' dungeon=77 declared=4 decoded=4 vacant=0 "
                  "complete=true aborts=[]\n"),
            1u)
      << log();
  EXPECT_TRUE(logged("[ROSTER-MEM] slot=1 name=Alpha cpower=1234k raw=1234567 raw_off=31 "
                     "len=5 sid=1001 echo=1001\n"));
}

TEST_F(PartyRosterMessage, ABadMemberAbortsOnlyItselfAndTheRestStillDecodes) {
  Member bad = kCharlie;
  bad.level = 0;
  const Bytes roster = roster_message(4, {kAlpha, kBravo, bad, kDelta});
  const std::size_t third = roster_message(4, {kAlpha, kBravo}).size();
  EXPECT_TRUE(parse_party_roster(reports, sink, roster));
  EXPECT_EQ(new_lines(), V{roster_line(false, {kAlpha, kBravo, kDelta})});
  EXPECT_TRUE(logged(fmt::format("decoded=3 vacant=0 complete=false aborts=[level=0@{}]\n", third)))
      << log();

  // A vacant second slot is skipped; a record that cannot be found ends the roster.
  const Bytes vacant =
      concat({roster_message(3, {kAlpha}), Bytes{0, 2}, Bytes(9, 0), member_record(kCharlie)});
  EXPECT_TRUE(parse_party_roster(reports, sink, vacant));
  EXPECT_TRUE(logged("declared=3 decoded=2 vacant=1 complete=true aborts=[]\n"));
  EXPECT_EQ(new_lines(), V{roster_line(true, {kAlpha, kCharlie})});
  Member far = kBravo;
  far.slot = 5;
  EXPECT_TRUE(parse_party_roster(reports, sink, roster_message(3, {kAlpha, far})));
  EXPECT_TRUE(logged("declared=3 decoded=1 vacant=0 complete=false "
                     "aborts=[next_member_lost@"));
  EXPECT_EQ(new_lines(), V{roster_line(false, {kAlpha})});
  Member unanchored = kAlpha;
  unanchored.echo = 5000;
  EXPECT_TRUE(parse_party_roster(reports, sink, roster_message(1, {unanchored})));
  EXPECT_TRUE(logged("aborts=[no_world_id_anchor@31 nl=5 want=1001 near=88 13 01 02 03 87 "
                     "D6 12 00 00 00 00 00 !short=13B:tail_lost]\n"));
  EXPECT_EQ(new_lines(), V{roster_line(false, {})});

  // A combat power cut off by the end drops the message; a broken header too.
  EXPECT_FALSE(parse_party_roster(reports, sink, Bytes(roster.begin(), roster.end() - 1)));
  EXPECT_FALSE(parse_party_roster(reports, sink, roster_message(13, {kAlpha})));
  EXPECT_FALSE(parse_party_roster(reports, sink, roster_message(0, {kAlpha})));
  EXPECT_TRUE(new_lines().empty()) << "nothing else came";
}

Bytes name_message(std::uint32_t id, const Bytes& names) {
  return concat({Bytes{0x45, 0x36}, varints({id, 1, 2}), Bytes{0xEE}, names});
}

TEST_F(CharacterNameMessage, TheLongestOfFiveReadingsWins) {
  // From +0 a six-byte name "\x07Hello", from +1 the seven-byte "HelloXY".
  dispatch(name_message(42, concat({Bytes{6, 7}, text_bytes("HelloXY")})));
  EXPECT_EQ(new_lines(), V{"name 42 HelloXY"});
  EXPECT_FALSE(
      parse_character_name(sink, name_message(0, concat({Bytes{5}, text_bytes("Hello")}))));
  EXPECT_FALSE(parse_character_name(sink, name_message(42, Bytes{0, 0, 0, 0, 0, 0})));
  EXPECT_TRUE(new_lines().empty());
}

TEST_F(CombatPowerMessage, AValueFromOneToTenMillionReachesTheSink) {
  dispatch(concat({Bytes{0x56, 0x36}, u32_bytes(123'456)}));
  EXPECT_EQ(new_lines(), V{"power 123456"});
  EXPECT_FALSE(parse_combat_power(sink, concat({Bytes{0x56, 0x36}, u32_bytes(10'000'001)})));
  EXPECT_FALSE(parse_combat_power(sink, concat({Bytes{0x56, 0x36}, u32_bytes(0)})));
  EXPECT_TRUE(new_lines().empty());
}

TEST_F(AetherScan, BaseAndBonusStandBehindTheMark) {
  const Bytes mark{0x01, 0x87, 0x93, 0x03};
  EXPECT_FALSE(
      scan_aether_values(sink, concat({Bytes{0x99, 0x99, 0x0C}, mark, Bytes{0x85, 0x07, 1}})))
      << "a base of 901";
  EXPECT_FALSE(scan_aether_values(sink, concat({mark, Bytes{0x84, 0x06, 0x7D, 1}})))
      << "a mark at offset 0 has no type";
  EXPECT_TRUE(new_lines().empty());
  dispatch(concat({Bytes{0x0C, 0x61, 0x0C}, mark, Bytes{0x84, 0x06, 0x7D}}));
  EXPECT_EQ(new_lines(), V{"aether base=Some(772) bonus=125"});
  EXPECT_TRUE(logged("[METER-AETHER-RAW] len=10 found=true hex=0C 61 0C 01 87 93 03 84 06 "
                     "7D\n"));
  EXPECT_TRUE(scan_aether_values(sink, concat({Bytes{0x99, 0x99, 0x08}, mark, Bytes{0x64}})));
  EXPECT_EQ(new_lines(), V{"aether base=None bonus=100"}) << "a bonus alone";
}

// Messages of one decode pass, and the same in a bundle, hold their marks: a mark split between
// two messages is neither's, one at a message's first byte has no type (the next mark of that
// message still counts), and a message may hold two.
TEST_F(AetherScan, EachMessageOfAPassOrABundleHasTheMarksWithinItOnly) {
  const Bytes mark{0x01, 0x87, 0x93, 0x03};
  const Bytes base_and_bonus = concat({Bytes{0x0C}, mark, Bytes{0x84, 0x06, 0x7D}});
  const Bytes bonus = concat({Bytes{0x08}, mark, Bytes{0x64}});
  // The mark's last two bytes are the length field (403) of the message after it.
  const Bytes split_head = testing::framed(Bytes{0x99, 0x36, 0, 0, 0, 0x0C, 0x01, 0x87}, 3);
  const Bytes split_tail = concat({Bytes{0x93, 0x03, 0x99, 0x36}, Bytes(388, 0), base_and_bonus});
  ASSERT_EQ(split_tail.size(), 400u);
  const Bytes messages = concat({
      split_head,
      split_tail,
      testing::game_message({0x01, 0x87}, concat({Bytes{0x93, 0x03, 0x64, 0}, bonus})),
      testing::game_message({0x99, 0x36}, concat({Bytes{0, 0, 0}, bonus, base_and_bonus})),
      testing::game_message({0x99, 0x36}, Bytes(12, 0)),
  });
  const V expected{"aether base=Some(772) bonus=125", "aether base=None bonus=100",
                   "aether base=None bonus=100", "aether base=Some(772) bonus=125"};
  EXPECT_EQ(decode_stream(ctx, messages, 0ns), messages.size());
  EXPECT_EQ(new_lines(), expected) << "one pass";
  const Bytes bundle = testing::bundle_message(messages, true);
  EXPECT_EQ(decode_stream(ctx, bundle, 0ns), bundle.size());
  EXPECT_EQ(new_lines(), expected) << "one bundle";
}

// A walk's first search runs for its first message; one at the walk's very first byte is
// scanned whole, and the messages after it still find their marks.
TEST_F(AetherScan, AMessageAtTheStartOfItsWalkIsScannedWhole) {
  const Bytes mark{0x01, 0x87, 0x93, 0x03};
  const Bytes first = concat({Bytes{0x99, 0x36, 0x08}, mark, Bytes{0x64}});
  const Bytes second = concat({Bytes{0x99, 0x36, 0, 0x0C}, mark, Bytes{0x84, 0x06, 0x7D}});
  const Bytes walked = concat({first, second});
  AetherMarks marks{walked};
  const Payload bytes(walked);
  EXPECT_TRUE(scan_walked_aether_values(sink, marks, bytes.first(first.size())));
  EXPECT_TRUE(scan_walked_aether_values(sink, marks, bytes.subspan(first.size())));
  EXPECT_EQ(new_lines(), (V{"aether base=None bonus=100", "aether base=Some(772) bonus=125"}));
}

// Every message cut at every byte: each parser refuses or takes what is there, never reading
// past the end (the sanitized run sees each cut as its own allocation).
TEST_F(SideMessages, EveryTruncationIsHandledWithinItsBytes) {
  const Bytes mark{0x01, 0x87, 0x93, 0x03};
  const Bytes tail = summon_tail(8);
  struct Case {
    std::string_view name;
    std::function<bool(GameEventSink&, Payload)> parse;
    Bytes message;
  };
  const auto hp_update = [&](GameEventSink& to, Payload p) {
    return parse_hp_update(notes, to, p);
  };
  const auto entity_info = [&](GameEventSink& to, Payload p) {
    return parse_entity_info(notes, to, p);
  };
  const auto party_roster = [&](GameEventSink& to, Payload p) {
    return parse_party_roster(reports, to, p);
  };
  const Case cases[] = {
      {"00 8D fast", hp_update, hp_fast(100, Bytes(5, 0xFF))},
      {"00 8D generic", hp_update,
       hp_generic(0x03, concat({rage_list(1, 2, 5), varints({1}), Bytes{0}, u64_bytes(9)}))},
      {"00 8D legacy", hp_update, hp_generic(0x00, concat({varints({1, 2}), u32_bytes(5)}))},
      {"1B 92", parse_hp_authoritative, concat({Bytes{0x1B, 0x92}, varints({100, 5, 9})})},
      {"21 8D", entity_info, concat({Bytes{0x21, 0x8D}, varints({500, 3}), Bytes{1}})},
      {"04 8D", parse_summon,
       concat({Bytes{0x04, 0x8D}, varints({5000}), Bytes(4, 0), varints({700})})},
      {"41 36", parse_mob_spawn,
       concat({Bytes{0x41, 0x36}, varints({6000}), Bytes{1, 2, 3, 0, 0x40, 0x02}, tail})},
      {"23 36", parse_zone_change, Bytes{0x23, 0x36, 0x00}},
      {"2A 38", parse_buff_add, buff_message({})},
      {"2B 38", parse_buff_add, buff_message({.op = 0x2B, .one_byte = true})},
      {"2C 38", parse_buff_remove, removal(5, 5)},
      {"02 97", party_roster, roster_message(4, {kAlpha, kBravo, kCharlie, kDelta})},
      {"45 36", parse_character_name, name_message(42, concat({Bytes{5}, text_bytes("Hello")}))},
      {"56 36", parse_combat_power, concat({Bytes{0x56, 0x36}, u32_bytes(5)})},
      {"aether", scan_aether_values, concat({Bytes{0x0C, 0x61, 0x0C}, mark, Bytes{4, 5}})},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.parse(sink, c.message)) << c.name << " whole";
    for (std::size_t size = 0; size < c.message.size(); ++size) {
      const auto cut = std::make_unique<std::uint8_t[]>(size);
      std::copy_n(c.message.begin(), size, cut.get());
      (void)c.parse(sink, Payload(cut.get(), size));
    }
  }
}

} // namespace
} // namespace qnvx::capture
