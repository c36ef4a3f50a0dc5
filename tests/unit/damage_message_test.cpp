#include <gtest/gtest.h>

#include "capture/decode_diagnostics.h"
#include "capture/opcode_dispatch.h"
#include "capture/parser/damage_message.h"
#include "capture/payload_hash.h"
#include "capture/shadow_stats.h"
#include "damage_messages.h"
#include "fake_platform.h"
#include "recording_sink.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::concat;
using testing::HitRecord;
using testing::varints;
using F = DamageFailure;

// What one message gave: the parser's answer, the records that reached the sound cues (hits
// without value among them), how many the store recorded and the failure it reported.
struct Parsed {
  bool result = false;
  std::vector<DamageRecord> heard;
  std::uint64_t recorded = 0;
  std::optional<F> failure;
};

std::array<std::uint64_t, kDamageFailureCount> failure_counts(const DecodeDiagnostics& d) {
  std::array<std::uint64_t, kDamageFailureCount> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = d.damage_failures[i].load();
  return out;
}

Parsed parse(
    const Bytes& payload, bool dot = false,
    const std::shared_ptr<testing::RecordingSink>& sink =
        std::make_shared<testing::RecordingSink>(),
    const std::shared_ptr<DecodeDiagnostics>& diagnostics = std::make_shared<DecodeDiagnostics>()) {
  const auto before = failure_counts(*diagnostics);
  DecoderContext ctx = new_combat_context("damage-test", new_capture_store(), sink, diagnostics);
  ctx.locked = true;
  Parsed out;
  out.result = dot ? parse_dot_damage(ctx, payload) : parse_damage(ctx, payload);
  out.heard = sink->heard();
  out.recorded = ctx.store->learn_records; // each recorded hit counts toward the learning
  const auto after = failure_counts(*diagnostics);
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) out.failure = static_cast<F>(i);
  return out;
}

// A hit of HitRecord's actor.
DamageRecord hit(std::uint32_t skill, std::uint32_t ori_skill, std::uint64_t damage,
                 std::vector<std::string> specials = {}) {
  return testing::decoded_hit(7, skill, ori_skill, damage, std::move(specials));
}

// Normalised (skill_code) and as read (ori_skill_code), or refused with its reason.
TEST(DamageMessage, SkillCodesAreNormalisedOrRefused) {
  struct Case {
    std::uint32_t raw;
    std::uint32_t ori;
    std::uint32_t normalised;
    std::optional<F> refused;
  };
  const Case cases[] = {
      {3'000'001, 30'000'011, 30'000'011, {}},  {3'099'999, 30'999'991, 30'999'991, {}},
      {11'020'034, 11'020'034, 11'020'000, {}}, {123'456'789, 123'456'789, 1'234'567, {}},
      {999'999, 999'999, 990'000, {}},          {299'999'999, 299'999'999, 2'999'999, {}},
      {10'000'000, 10'000'000, 10'000'000, {}}, {30'500'123, 30'500'123, 30'500'123, {}},
      {2'999'999, 0, 0, F::skill_mob},          {3'100'000, 0, 0, F::skill_mob},
      {1'000'000, 0, 0, F::skill_mob},          {9'999'999, 0, 0, F::skill_mob},
      {300'000'000, 0, 0, F::skill_bad},        {0, 0, 0, F::skill_bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const Parsed got = parse(testing::hit_message({{.skill = c.raw}}));
    EXPECT_EQ(got.failure, c.refused);
    EXPECT_EQ(got.result, !c.refused);
    if (c.refused) {
      EXPECT_TRUE(got.heard.empty());
      continue;
    }
    EXPECT_EQ(got.heard, std::vector{hit(c.normalised, c.ori, 500)});
    EXPECT_EQ(got.recorded, 1u);
  }
}

// The kind is the low four bits of the switch's first byte; it sets the detail block's
// length, and kinds 5 to 7 read specials from it.
TEST(DamageMessage, TheSwitchKindDecidesTheRecord) {
  Bytes all_bits(14, 0);
  all_bits[0] = 0x7F; // every special bit; byte 2 is no direction
  struct Case {
    const char* name;
    HitRecord record;
    std::optional<F> refused;
    std::vector<std::string> specials;
  };
  const Case cases[] = {
      {"0x15 reads a 12-byte block", {.switch_field = {0x15}, .block = Bytes(12, 0)}, {}, {}},
      {"0x14 skips 8 bytes without specials",
       {.switch_field = {0x14}, .block = Bytes(all_bits.begin(), all_bits.begin() + 8)},
       {},
       {}},
      {"0x16 reads a 10-byte block", {.switch_field = {0x16}, .block = Bytes(10, 0)}, {}, {}},
      {"0x17 reads a 14-byte block with every special bit",
       {.switch_field = {0x17}, .block = all_bits},
       {},
       {"SHIELD_BLOCK", "PARRY", "PERFECT", "DOUBLE", "IRON_WALL", "SMITE", "PERFECT_BLOCK"}},
      {"a two-byte switch field counts by its first byte",
       {.switch_field = {0x95, 0x01}, .block = Bytes(12, 0)},
       {},
       {}},
      {"0x13 is refused", {.switch_field = {0x13}}, F::switch_unsupported, {}},
      {"0x08 is refused", {.switch_field = {0x08}}, F::switch_unsupported, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed got = parse(testing::hit_message({c.record}));
    EXPECT_EQ(got.failure, c.refused);
    if (c.refused) continue;
    EXPECT_EQ(got.heard, std::vector{hit(11'020'000, 11'020'034, 500, c.specials)});
  }
  const auto diagnostics = std::make_shared<DecodeDiagnostics>();
  parse(testing::hit_message({{.switch_field = {0x95, 0x01}, .block = Bytes(12, 0)}}), false,
        std::make_shared<testing::RecordingSink>(), diagnostics);
  EXPECT_EQ(diagnostics->switch_low4[5].load(), 1u);
}

TEST(DamageMessage, HitsWithoutValueGoToTheSoundCuesOnlyAndEndTheMessage) {
  const auto miss = testing::miss_record(7, 900);
  DamageRecord heard_miss = hit(11'020'000, 11'020'034, 0, {"MISS"});
  DamageRecord heard_resist = hit(11'020'000, 11'020'034, 0, {"RESIST"});
  const auto diagnostics = std::make_shared<DecodeDiagnostics>();

  Parsed got = parse(testing::hit_message({miss, HitRecord{}}));
  EXPECT_FALSE(got.result) << "a message whose first record is a miss";
  EXPECT_EQ(got.heard, std::vector{heard_miss});
  EXPECT_EQ(got.recorded, 0u);

  got = parse(testing::hit_message({HitRecord{}, testing::miss_record(7, 900, 6)}), false,
              std::make_shared<testing::RecordingSink>(), diagnostics);
  EXPECT_TRUE(got.result);
  EXPECT_EQ(got.heard, (std::vector{hit(11'020'000, 11'020'034, 500), heard_resist}));
  EXPECT_EQ(got.recorded, 1u);
  EXPECT_EQ(diagnostics->novalue_type[6].load(), 1u);

  auto kind2 = testing::miss_record(7, 900);
  kind2.switch_field = {0x02};
  EXPECT_EQ(parse(testing::hit_message({kind2})).heard, std::vector{heard_miss});
  EXPECT_EQ(parse(testing::hit_message({testing::miss_record(7, 900, 2)})).failure, F::no_value);
  EXPECT_EQ(parse(testing::hit_message({testing::miss_record(7, 900, 20)})).failure, F::no_value);
}

// The tails after the detail block: the damage in the old or the shifted layout, and the
// per-hit values.
TEST(DamageMessage, TailsGiveTheDamageAndThePerHitValues) {
  struct Case {
    const char* name;
    Bytes tail;
    std::optional<F> refused;
    std::uint64_t damage = 0;
    std::uint32_t count = 0;
    std::uint64_t sum = 0;
  };
  const Case cases[] = {
      {"shifted, three equal hits", varints({0, 5, 1234, 3, 400, 400, 400}), {}, 1234, 3, 1200},
      {"shifted, unequal hits", varints({0, 5, 1234, 3, 400, 401, 400}), {}, 1234, 0, 0},
      {"tail1 0 with nothing after tail2", varints({0, 5}), F::trunc_tail3},
      {"tail1 7 with nothing after tail2", varints({7, 500}), {}, 500},
      {"old layout with per-hit values", varints({7, 900, 2, 450, 450}), {}, 900, 2, 900},
      {"tail3 0 stays in the old layout", varints({0, 5, 0}), {}, 5},
      {"a count past 25 after tail3 keeps the old layout", varints({0, 5, 1234, 26}), {}, 5},
      {"tail3 without anything after it keeps the old layout", varints({0, 5, 1234}), {}, 5},
      {"per-hit values of 0 are none", varints({7, 900, 2, 0, 0}), {}, 900},
      {"a per-hit count past 25 is none", varints({7, 900, 26}), {}, 900},
      {"a per-hit value cut short is none",
       concat({varints({7, 900, 2, 450}), Bytes{0x80}}),
       {},
       900},
      {"the largest damage", varints({7, 99'999'999}), {}, 99'999'999},
      {"damage 100,000,000 is absurd", varints({7, 100'000'000}), F::damage_absurd},
      {"no tail1", {}, F::trunc_tail1},
      {"no tail2", varints({7}), F::trunc_tail2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed got = parse(testing::hit_message({{.tail = c.tail}}));
    EXPECT_EQ(got.failure, c.refused);
    if (c.refused) {
      EXPECT_FALSE(got.result);
      continue;
    }
    DamageRecord expected = hit(11'020'000, 11'020'034, c.damage);
    expected.multi_hit_count = c.count;
    expected.multi_hit_damage = c.sum;
    EXPECT_EQ(got.heard, std::vector{expected});
  }
}

// A message cut after each field fails with that field's reason.
TEST(DamageMessage, EachTruncatedFieldHasItsReason) {
  const Bytes whole = testing::hit_message({{}}); // 04 38, target 900 (2 bytes), ...
  struct Case {
    const char* name;
    Bytes payload;
    std::optional<F> refused;
  };
  const Case cases[] = {
      {"another opcode", concat({Bytes{0x05, 0x38}, Bytes(whole.begin() + 2, whole.end())}),
       F::wrong_opcode},
      {"one byte", {0x04}, F::wrong_opcode},
      {"only the opcode", {0x04, 0x38}, {}},
      {"a separator with nothing after it", {0x04, 0x38, 0x01, 0x00}, F::trunc_target},
      {"target cut", Bytes(whole.begin(), whole.begin() + 3), F::trunc_target},
      {"no switch", Bytes(whole.begin(), whole.begin() + 4), F::trunc_switch},
      {"no reserved", Bytes(whole.begin(), whole.begin() + 5), F::trunc_reserved},
      {"no actor", Bytes(whole.begin(), whole.begin() + 6), F::trunc_actor},
      {"skill cut", Bytes(whole.begin(), whole.begin() + 9), F::trunc_skill},
      {"no skipped byte", Bytes(whole.begin(), whole.begin() + 11), F::trunc_dummy},
      {"no dummy", Bytes(whole.begin(), whole.begin() + 12), F::trunc_dummy},
      {"no detail block", Bytes(whole.begin(), whole.begin() + 13), F::trunc_tail1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed got = parse(c.payload);
    EXPECT_FALSE(got.result);
    EXPECT_EQ(got.failure, c.refused);
    EXPECT_TRUE(got.heard.empty());
  }
  EXPECT_EQ(parse(testing::hit_message({{.actor = 0}})).failure, F::actor0);
}

TEST(DamageMessage, RecordsAfterTheFirstNeedTheSeparator) {
  HitRecord second{.target = 901, .tail = varints({1, 700})};
  Parsed got = parse(testing::hit_message({HitRecord{}, second}));
  EXPECT_TRUE(got.result);
  DamageRecord second_hit = hit(11'020'000, 11'020'034, 700);
  second_hit.target_id = 901;
  EXPECT_EQ(got.heard, (std::vector{hit(11'020'000, 11'020'034, 500), second_hit}));

  const Bytes joined = concat({testing::hit_message({{}}), testing::hit_record(second)});
  got = parse(joined);
  EXPECT_TRUE(got.result) << "without 01 00 the message ends after the first record";
  EXPECT_EQ(got.heard, std::vector{hit(11'020'000, 11'020'034, 500)});
  EXPECT_FALSE(got.failure);

  got = parse(testing::hit_message({HitRecord{}, HitRecord{.actor = 0}}));
  EXPECT_TRUE(got.result) << "the record before a bad one stays recorded";
  EXPECT_EQ(got.failure, F::actor0);
  EXPECT_EQ(got.recorded, 1u);
}

TEST(DamageMessage, HitsDriveTheCooldownReductionWithOneHashPerMessage) {
  const Bytes payload = testing::hit_message({HitRecord{}, HitRecord{.skill = 12'000'000}});
  const auto sink = std::make_shared<testing::RecordingSink>();
  parse(payload, false, sink);
  const auto hits = sink->cooldown_hits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].ori_skill_code, 11'020'034u);
  EXPECT_EQ(hits[1].ori_skill_code, 12'000'000u);
  for (const auto& h : hits) {
    EXPECT_EQ(h.actor_id, 7u);
    EXPECT_EQ(h.payload_hash, payload_hash(payload));
  }
}

// The hits of a run of messages, and their cooldown hits, carry the wall clock as it read when
// the run's first hit needed it; the next run reads it again.
TEST(DamageMessage, TheHitsOfARunShareOneReadingOfTheWallClock) {
  testing::FakePlatform fake;
  const auto sink = std::make_shared<testing::RecordingSink>();
  DecoderContext ctx = new_combat_context("damage-test", new_capture_store(), sink);
  ctx.locked = true;
  const std::uint64_t first = fake.clock.wall_ms();
  begin_message_run(ctx, 0ns);
  fake.clock.advance(3ms); // before any hit needs the clock
  const std::uint64_t read = fake.clock.wall_ms();
  EXPECT_TRUE(parse_damage(ctx, testing::hit_message({HitRecord{}, HitRecord{}})));
  fake.clock.advance(5ms);
  EXPECT_TRUE(parse_dot_damage(ctx, testing::dot_message({})));
  end_message_run(ctx);
  begin_message_run(ctx, 10ms);
  EXPECT_TRUE(parse_damage(ctx, testing::hit_message({HitRecord{}})));
  end_message_run(ctx);
  ASSERT_GT(read, first);
  EXPECT_EQ(sink->hit_times(), (std::vector<std::uint64_t>{read, read, read, read + 5}));
  std::vector<std::uint64_t> cooldown_times;
  for (const CooldownHit& h : sink->cooldown_hits())
    cooldown_times.push_back(h.wall_ms);
  EXPECT_EQ(cooldown_times, (std::vector<std::uint64_t>{read, read, read + 5}));
}

TEST(DamageMessage, AShadowContextOnlyCountsItsDamage) {
  const auto sink = std::make_shared<testing::RecordingSink>();
  DecoderContext ctx = new_shadow_context("damage-shadow", sink);
  const ShadowTotals& shadow = ctx.diagnostics->shadow.totals;
  EXPECT_TRUE(parse_damage(ctx, testing::hit_message({HitRecord{}, testing::miss_record(7, 9)})));
  EXPECT_TRUE(parse_dot_damage(ctx, testing::dot_message({})));
  EXPECT_EQ(shadow.records.load(), 2u);
  EXPECT_EQ(shadow.damage.load(), 800u);
  EXPECT_TRUE(sink->heard().empty()) << "no hit for the cues, not even the miss";
  EXPECT_TRUE(sink->cooldown_hits().empty());
}

TEST(DotMessage, CarriesDamageOnlyWithFlag2) {
  DamageRecord dot = hit(11'020'000, 11'020'034, 300);
  dot.is_dot = true;
  const Bytes whole = testing::dot_message({});
  struct Case {
    const char* name;
    Bytes payload;
    bool result;
    std::vector<DamageRecord> heard;
  };
  const Case cases[] = {
      {"flags 0x02", whole, true, {dot}},
      {"flags 0x01: valid without a record", testing::dot_message({.flags = 0x01}), true, {}},
      {"actor 0", testing::dot_message({.actor = 0}), false, {}},
      {"damage missing", Bytes(whole.begin(), whole.end() - 2), false, {}},
      {"skill cut", Bytes(whole.begin(), whole.end() - 4), false, {}},
      {"only the opcode and one byte", {0x05, 0x38}, false, {}},
      {"another opcode",
       concat({Bytes{0x04, 0x38}, Bytes(whole.begin() + 2, whole.end())}),
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed got = parse(c.payload, true);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.heard, c.heard);
    EXPECT_FALSE(got.failure) << "05 38 reports no reason";
  }
  EXPECT_EQ(parse(testing::dot_message({.skill = 123'456'789}), true).heard.at(0).skill_code,
            1'234'567u);
}

TEST(DamageMessage, TheDetailBlockGivesSpecialsThenDirectionThenCritical) {
  Bytes block(12, 0);
  block[0] = 0x22;
  block[2] = 1;
  Parsed got = parse(testing::hit_message({{.switch_field = {0x15}, .dummy = 3, .block = block}}));
  EXPECT_EQ(got.heard,
            std::vector{hit(11'020'000, 11'020'034, 500, {"PARRY", "SMITE", "BACK", "CRITICAL"})});
  EXPECT_TRUE(got.heard.at(0).is_critical);
  block[2] = 2;
  got = parse(testing::hit_message({{.switch_field = {0x15}, .block = block}}));
  EXPECT_EQ(got.heard, std::vector{hit(11'020'000, 11'020'034, 500, {"PARRY", "SMITE", "FRONT"})});
  got = parse(testing::hit_message({{.dummy = 3}}));
  EXPECT_EQ(got.heard, std::vector{hit(11'020'000, 11'020'034, 500, {"CRITICAL"})})
      << "kind 4 adds only CRITICAL";
}

TEST(DamageMessage, SpecialNamesFollowTheCodes) {
  const std::vector<std::uint8_t> codes{6, 0, 9, 1, 10};
  SpecialNames names{"MISS"};
  add_special_names(names, codes);
  EXPECT_EQ(names, (SpecialNames{"MISS", "CRITICAL", "BACK", "PERFECT_BLOCK", "FRONT"}))
      << "added after the names already there";
}

// The record's names kept in place up to kInPlace and in a vector past it: the order, copies
// and comparisons stay the same on both sides of that bound.
TEST(DamageMessage, SpecialNamesKeepTheirOrderInPlaceAndBeyond) {
  const std::vector<std::string> all{"BACK",   "CRITICAL",   "PARRY",        "A NAME OF NO TABLE",
                                     "DOUBLE", "MULTIHIT12", "PERFECT_BLOCK"};
  for (std::size_t n = 0; n <= all.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<std::string> given(all.begin(), all.begin() + static_cast<long>(n));
    SpecialNames pushed;
    for (const std::string& name : given)
      pushed.push_back(name);
    const SpecialNames converted = given;
    EXPECT_EQ(std::vector<std::string>(pushed.begin(), pushed.end()), given);
    EXPECT_EQ(pushed.size(), n);
    EXPECT_EQ(pushed.empty(), n == 0);
    if (n > 0) {
      EXPECT_EQ(pushed.front(), "BACK");
    }
    EXPECT_EQ(pushed, converted);
    SpecialNames copy = pushed;
    copy.push_back("FRONT");
    EXPECT_NE(copy, pushed) << "one name more";
    EXPECT_EQ(copy.end()[-1], "FRONT");
    EXPECT_TRUE(std::ranges::equal(std::span(copy.begin(), n), given)) << "the names before it";
    const SpecialNames moved = std::move(copy);
    EXPECT_EQ(moved.size(), n + 1);
    EXPECT_TRUE(std::ranges::equal(std::span(moved.begin(), n), given));
  }
  EXPECT_NE((SpecialNames{"BACK", "FRONT"}), (SpecialNames{"FRONT", "BACK"}));
}

} // namespace
} // namespace qnvx::capture
