#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "meter/pvp_record.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kMain = 7;
constexpr std::uint32_t kMate = 8;
constexpr std::uint32_t kOpponent = 50;

SkillStats hits(std::uint32_t counts, std::uint64_t damage) {
  SkillStats stats;
  stats.counts = counts;
  stats.total_damage = damage;
  stats.min_damage = counts ? damage / counts : stats.min_damage;
  stats.max_damage = counts ? damage / counts : 0;
  return stats;
}

PvpFight fight(std::optional<std::string> name = "Rival") {
  PvpFight f;
  f.name = std::move(name);
  f.job = "ranger";
  f.statistics[kMain][1] = hits(2, 600);
  f.statistics[kMain][2] = hits(1, 300);
  f.statistics[kMate][1] = hits(1, 100);
  f.first_hit_s = 100;
  f.last_hit_s = 103;
  f.created_at_ms = 1'700'000'000'123;
  f.opponent_id = kOpponent;
  f.killer_is_me = true;
  return f;
}

const std::unordered_map<std::uint32_t, std::string> kNicknames{{kMain, "MeNick"},
                                                                {kOpponent, "Rival"}};

TEST(PvpRecord, AFightBecomesAHistoryRecordOfItsOneTarget) {
  const auto record = compute_pvp_record(fight(), kMain, "Me", kNicknames);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->id, "pvp-50-1700000000123");
  EXPECT_EQ(record->target_id, kOpponent);
  EXPECT_EQ(record->total_damage, 900u);
  EXPECT_TRUE(record->pvp);
  EXPECT_EQ(record->pvp_job, "ranger");
  EXPECT_TRUE(record->pvp_killer_is_me);
  EXPECT_EQ(record->pvp_duration, 3.0);
  EXPECT_EQ(record->created_at, 1'700'000'000'123u);
  const PlayerOverviewStat& me = record->player_stats.at(kMain);
  EXPECT_EQ(me.actor_name, "Me");
  EXPECT_EQ(me.counts, 3u);
  EXPECT_DOUBLE_EQ(me.dps, 300.0);
  EXPECT_DOUBLE_EQ(me.damage_share, 0.9);
  // A teammate without a nickname: an empty name in the row, none in the header.
  EXPECT_EQ(record->player_stats.at(kMate).actor_name, "");
  EXPECT_EQ(record->combat_infos.actor_infos.at(kMate).actor_name, std::nullopt);
  EXPECT_EQ(record->player_names, (std::map<std::uint32_t, std::string>{{kMain, "MeNick"}}));
  EXPECT_EQ(record->player_stats_total.at(kMain).total_damage, 900u);
  EXPECT_EQ(record->player_skill_stats.at(kMain).size(), 2u);
  const TargetInfo& target = *record->target_info;
  EXPECT_EQ(target.target_name, "Rival");
  EXPECT_EQ(target.current_hp, 0u);
  EXPECT_EQ(target.max_hp, std::nullopt);
  EXPECT_EQ(target.target_start_time, (std::map<std::uint32_t, double>{{kMain, 100}}));
  EXPECT_EQ(record->combat_infos.target_infos.at(kOpponent), target);
  EXPECT_EQ(record->combat_infos.main_actor_id, kMain);
}

TEST(PvpRecord, EdgesOfTheFight) {
  PvpFight zero = fight();
  for (auto& [actor, skills] : zero.statistics)
    for (auto& [key, stats] : skills)
      stats.total_damage = 0;
  EXPECT_FALSE(compute_pvp_record(zero, kMain, "Me", kNicknames)) << "no damage: no record";

  PvpFight instant = fight();
  instant.last_hit_s = instant.first_hit_s;
  const auto record = compute_pvp_record(instant, kMain, "Me", kNicknames);
  EXPECT_EQ(record->pvp_duration, 1.0);
  EXPECT_DOUBLE_EQ(record->player_stats.at(kMain).dps, 900.0);

  for (const char* name : {static_cast<const char*>(nullptr), "   "})
    EXPECT_EQ(compute_pvp_record(fight(name ? std::optional<std::string>(name) : std::nullopt),
                                 kMain, "Me", kNicknames)
                  ->target_info->target_name,
              "玩家#50");

  const auto no_main = compute_pvp_record(fight(), std::nullopt, std::nullopt, kNicknames);
  EXPECT_EQ(no_main->total_damage, 0u);
  EXPECT_EQ(no_main->combat_infos.main_actor_id, std::nullopt);
  EXPECT_TRUE(no_main->target_info->target_start_time.empty());
  EXPECT_EQ(no_main->player_stats.at(kMain).actor_name, "MeNick");
}

} // namespace
} // namespace qnvx::meter
