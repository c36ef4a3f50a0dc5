#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_codec.h"
#include "meter/snapshot_records.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kLargestId = 4294967295;
constexpr std::uint64_t kAboveDoublePrecision = 9'007'199'254'740'993; // 2^53 + 1

// One target with the largest id, hit by one unnamed actor whose dps is not finite.
MeterSnapshot sample_snapshot() {
  MeterSnapshot s;
  s.total_damage = kAboveDoublePrecision;
  s.by_target_player_skill_stats[kLargestId][7][11020000] = {2, 500, 200, 300, {{"BACK", 1}}};
  PlayerOverviewStat row;
  row.actor_id = 7;
  row.counts = 2;
  row.total_damage = 500;
  row.min_damage = 200;
  row.max_damage = 300;
  row.special_counts = {{"BACK", 1}};
  row.dps = std::numeric_limits<double>::quiet_NaN();
  row.damage_share = 1;
  row.damage_contribution = 0.25;
  row.actor_class = "cleric";
  s.by_target_player_stats[kLargestId][7] = row;
  s.last_target_all_players_overview_stats = {row};

  TargetInfo target;
  target.id = kLargestId;
  target.target_mob_code = 2000100;
  target.target_name = "Stone Golem";
  target.is_boss = true;
  target.max_hp = 2000;
  target.target_start_time = {{7, 1700000000.5}};
  target.target_last_time = {{7, 1700000012.0}};
  s.combat_infos.target_infos[kLargestId] = target;
  s.last_target_info = target;
  s.combat_infos.actor_infos[7] = {7, std::nullopt, false, {{11020000, {1, 3}}}};
  s.combat_infos.main_actor_id = 7;
  s.combat_infos.main_actor_job = 29;
  s.combat_infos.ping_ms = 80;
  s.combat_infos.last_target = kLargestId;
  s.combat_infos.time_now = 1700000013.25;
  s.use_buffs_by_target[7] = {{7, 7, 1913001, 0.5, true, 1700000001000, 1700000013250, 6000}};
  return s;
}

TEST(SnapshotRecords, TheReplyWritesEveryMemberInDeclarationOrder) {
  EXPECT_EQ(
      snapshot_reply_text(sample_snapshot()),
      R"({"totalDamage":9007199254740993,)"
      R"("byTargetPlayerSkillStats":{"4294967295":{"7":{"11020000":{"counts":2,"totalDamage":500,)"
      R"("minDamage":200,"maxDamage":300,"specialCounts":{"BACK":1}}}}},)"
      R"("byTargetPlayerStats":{"4294967295":{"7":{"actorId":7,"actorName":"","counts":2,)"
      R"("totalDamage":500,"minDamage":200,"maxDamage":300,"specialCounts":{"BACK":1},)"
      R"("dps":null,"damageShare":1.0,"damageContribution":0.25,"actorClass":"cleric",)"
      R"("healingTotal":0,"damageTaken":0,"combatPower":0}}},)"
      R"("combatInfos":{"actorInfos":{"7":{"id":7,"actorName":null,"isSummon":false,)"
      R"("actorSkillSpec":{"11020000":[1,3]}}},)"
      R"("targetInfos":{"4294967295":{"id":4294967295,"targetMobCode":2000100,)"
      R"("targetName":"Stone Golem","isBoss":true,"currentHp":null,"maxHp":2000,)"
      R"("targetStartTime":{"7":1700000000.5},"targetLastTime":{"7":1700000012.0}}},)"
      R"("mainActorId":7,"mainActorName":null,"mainActorJob":29,"mainActorServerId":null,)"
      R"("mainCombatPower":null,"pingMs":80.0,"lastTargetByMainActor":null,)"
      R"("lastTarget":4294967295,"timeNow":1700000013.25},)"
      R"("lastTargetInfo":{"id":4294967295,"targetMobCode":2000100,"targetName":"Stone Golem",)"
      R"("isBoss":true,"currentHp":null,"maxHp":2000,"targetStartTime":{"7":1700000000.5},)"
      R"("targetLastTime":{"7":1700000012.0}},)"
      R"("lastTargetAllPlayersOverviewStats":[{"actorId":7,"actorName":"","counts":2,)"
      R"("totalDamage":500,"minDamage":200,"maxDamage":300,"specialCounts":{"BACK":1},)"
      R"("dps":null,"damageShare":1.0,"damageContribution":0.25,"actorClass":"cleric",)"
      R"("healingTotal":0,"damageTaken":0,"combatPower":0}],)"
      R"("useBuffsByTarget":{"7":[{"targetId":7,"actorId":7,"skillCode":1913001,)"
      R"("coverage":0.5,"active":true,"lastStartMs":1700000001000,"lastEndMs":1700000013250,)"
      R"("coveredMs":6000}]}})");
}

bool keys_sorted(const nlohmann::ordered_json& value) {
  if (value.is_array()) return std::ranges::all_of(value, keys_sorted);
  if (!value.is_object()) return true;
  std::string previous;
  bool first = true;
  for (const auto& [key, member] : value.items()) {
    if (!first && !(previous < key)) return false;
    if (!keys_sorted(member)) return false;
    previous = key;
    first = false;
  }
  return true;
}

TEST(SnapshotRecords, TheEventCarriesTheReplysValuesWithMembersSortedByName) {
  const MeterSnapshot snapshot = sample_snapshot();
  const auto event = nlohmann::ordered_json::parse(snapshot_event_text(snapshot));
  EXPECT_TRUE(keys_sorted(event));
  EXPECT_EQ(event.begin().key(), "byTargetPlayerSkillStats");
  // Unordered values compare member by member, whatever the order.
  EXPECT_EQ(nlohmann::json::parse(event.dump()),
            nlohmann::json::parse(snapshot_reply_text(snapshot)));

  const std::string text = event.dump();
  EXPECT_NE(text.find(R"("totalDamage":9007199254740993)"), std::string::npos);
  EXPECT_NE(text.find(R"("pingMs":80.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("dps":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("damageShare":1.0)"), std::string::npos);
  EXPECT_NE(text.find(R"([{"actorClass":"cleric","actorId":7,"actorName":"",)"), std::string::npos);
  EXPECT_NE(text.find(R"("actorInfos":{"7":{"actorName":null,"actorSkillSpec")"),
            std::string::npos);
}

// The texts are written directly now; the pages get the bytes that the values read back
// from the own text and dumped gave them before.
TEST(SnapshotRecords, TheTextsAreTheBytesOfTheValuesTheyReplace) {
  MeterSnapshot odd = sample_snapshot();
  odd.by_target_player_skill_stats[12][7][3] = {1, 9, 9, 9, {{"\xff", 1}, {"\xfe", 2}}};
  odd.by_target_player_skill_stats[12][100'000][3] = {};
  odd.combat_infos.actor_infos[100'000] = {100'000, "名\"\x01\xc3", true, {}};
  odd.combat_infos.time_now = 1e-5;
  odd.combat_infos.ping_ms = 1e15;
  odd.last_target_all_players_overview_stats.front().dps = -0.0;
  for (const MeterSnapshot& snapshot : {sample_snapshot(), odd, MeterSnapshot()}) {
    constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
    const std::string own = base::json_form::write_text(snapshot, base::json_form::Layout::compact);
    EXPECT_EQ(
        snapshot_event_text(snapshot),
        nlohmann::ordered_json(base::json_form::to_value(snapshot)).dump(-1, ' ', false, kReplace));
    EXPECT_EQ(snapshot_reply_text(snapshot),
              nlohmann::ordered_json::parse(own).dump(-1, ' ', false, kReplace));
  }
}

// A target's text is kept with its figures; it must never outlive a change of them.
TEST(SnapshotRecords, ATargetsKeptTextFollowsEveryEditOfItsFigures) {
  const auto edited = [](MeterSnapshot s) {
    s.by_target_player_skill_stats[kLargestId][7][11020000].counts = 3;
    return s;
  };
  MeterSnapshot first = sample_snapshot();
  const std::string first_text = snapshot_event_text(first);
  MeterSnapshot second = first; // the same figures, and their text
  second.by_target_player_skill_stats[kLargestId][7][11020000].counts = 3;
  EXPECT_EQ(snapshot_event_text(second), snapshot_event_text(edited(sample_snapshot())));
  EXPECT_EQ(snapshot_event_text(first), first_text) << "the figures it shared are unchanged";

  // Alone with its figures now, an edit writes them again.
  first.by_target_player_skill_stats[kLargestId][7][11020000].counts = 3;
  EXPECT_EQ(snapshot_event_text(first), snapshot_event_text(second));
  EXPECT_EQ(snapshot_reply_text(first), snapshot_reply_text(edited(sample_snapshot())));
}

TEST(SnapshotRecords, AnEmptySnapshotWritesEmptyContainersAndNullTarget) {
  const MeterSnapshot empty;
  const std::string reply = snapshot_reply_text(empty);
  EXPECT_NE(reply.find(R"("byTargetPlayerSkillStats":{},"byTargetPlayerStats":{})"),
            std::string::npos);
  EXPECT_NE(reply.find(R"("lastTargetInfo":null,"lastTargetAllPlayersOverviewStats":[],)"
                       R"("useBuffsByTarget":{}})"),
            std::string::npos);
  EXPECT_NE(reply.find(R"("timeNow":0.0)"), std::string::npos);
  const auto event = nlohmann::ordered_json::parse(snapshot_event_text(empty));
  EXPECT_TRUE(event.at("lastTargetInfo").is_null());
  EXPECT_EQ(event.at("lastTargetAllPlayersOverviewStats"), nlohmann::ordered_json::array());
  EXPECT_EQ(event.at("useBuffsByTarget"), nlohmann::ordered_json::object());
}

TEST(SnapshotRecords, SkillFiguresReadBackWithTheirSpecialsInNameOrder) {
  const auto stats = base::json_form::read_text<SkillStats>(
      R"({"counts":3,"totalDamage":90,"minDamage":10,"maxDamage":50,)"
      R"("specialCounts":{"PARRY":1,"BACK":2,"PARRY":4}})");
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(*stats, (SkillStats{3, 90, 10, 50, {{"BACK", 2}, {"PARRY", 4}}})); // the last PARRY
  EXPECT_EQ(base::json_form::write_text(*stats, base::json_form::Layout::compact),
            R"({"counts":3,"totalDamage":90,"minDamage":10,"maxDamage":50,)"
            R"("specialCounts":{"BACK":2,"PARRY":4}})");
}

} // namespace
} // namespace qnvx::meter
