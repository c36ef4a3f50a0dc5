#include <gtest/gtest.h>

#include "fake_platform.h"
#include "history/history_store.h"
#include "meter/fight_history.h"

namespace qnvx::meter {
namespace {

// Two targets: 5000 with a header entry and rows, 5001 with neither.
MeterSnapshot two_targets() {
  MeterSnapshot s;
  s.by_target_player_skill_stats[5000][1][11] = {2, 300, 100, 200, {{"BACK", 1}}};
  s.by_target_player_skill_stats[5000][1][12] = {1, 50, 50, 50, {}};
  s.by_target_player_skill_stats[5000][2][11] = {1, 70, 70, 70, {}};
  s.by_target_player_skill_stats[5001][1][11] = {1, 9, 9, 9, {}};
  TargetInfo target;
  target.id = 5000;
  target.target_name = "Boss";
  s.combat_infos.target_infos[5000] = target;
  s.combat_infos.main_actor_name = "Bee";
  PlayerOverviewStat row;
  row.actor_id = 1;
  row.total_damage = 350;
  s.by_target_player_stats[5000][1] = row;
  s.total_damage = 429;
  return s;
}

TEST(FightHistory, EveryTargetOfTheSnapshotBecomesOneRecordOfItsOwnFigures) {
  testing::FakePlatform fake;
  const MeterSnapshot snapshot = two_targets();
  history::HistoryStore store;
  append_fight_records(store, snapshot);
  const std::vector<history::HistoryRecord> records = history::list_history(store);
  ASSERT_EQ(records.size(), 2u);

  const history::HistoryRecord& boss = records[0];
  EXPECT_EQ(boss.id, "5000-1700000000000");
  EXPECT_EQ(boss.target_id, 5000u);
  EXPECT_EQ(boss.total_damage, 420u) << "every actor's skills on the target";
  EXPECT_EQ(boss.target_info, snapshot.combat_infos.target_infos.at(5000));
  EXPECT_EQ(boss.combat_infos, snapshot.combat_infos);
  EXPECT_EQ(boss.player_skill_stats, snapshot.by_target_player_skill_stats.at(5000));
  EXPECT_EQ(boss.player_stats, snapshot.by_target_player_stats.at(5000));
  EXPECT_EQ(boss.created_at, 1'700'000'000'000u);
  EXPECT_FALSE(boss.pvp);

  const history::HistoryRecord& other = records[1];
  EXPECT_EQ(other.id, "5001-1700000000000");
  EXPECT_EQ(other.total_damage, 9u);
  EXPECT_EQ(other.target_info, std::nullopt) << "no header entry";
  EXPECT_TRUE(other.player_stats.empty());
  EXPECT_EQ(other.combat_infos, snapshot.combat_infos);
}

} // namespace
} // namespace qnvx::meter
