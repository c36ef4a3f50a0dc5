#include "meter/fight_history.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "history/history_store.h"
#include "platform/services.h"

namespace qnvx::meter {

void append_fight_records(history::HistoryStore& store, MeterSnapshot snapshot) {
  const std::uint64_t created_at = platform::clock().wall_ms();
  std::vector<history::HistoryRecord> records;
  for (const auto& [target, actors] : snapshot.by_target_player_skill_stats) {
    history::HistoryRecord record;
    record.id = fmt::format("{}-{}", target, created_at);
    record.target_id = target;
    for (const auto& [actor, skills] : actors)
      for (const auto& [key, stats] : skills)
        record.total_damage += stats.total_damage;
    if (auto info = snapshot.combat_infos.target_infos.find(target);
        info != snapshot.combat_infos.target_infos.end())
      record.target_info = info->second;
    record.combat_infos = snapshot.combat_infos;
    record.player_skill_stats = *actors;
    if (auto rows = snapshot.by_target_player_stats.find(target);
        rows != snapshot.by_target_player_stats.end())
      record.player_stats = *rows->second;
    record.created_at = created_at;
    records.push_back(std::move(record));
  }
  if (!records.empty()) history::add_history_records(store, std::move(records));
}

} // namespace qnvx::meter
