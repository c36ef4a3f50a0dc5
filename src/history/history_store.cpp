#include "history/history_store.h"

#include <system_error>

#include <fmt/format.h>

#include "base/seams.h"
#include "platform/services.h"

namespace qnvx::history {
namespace {

void add_records(HistoryStore& store, std::vector<HistoryRecord> records) {
  std::lock_guard lock(store.records_mutex);
  for (HistoryRecord& record : records)
    store.records.push_back(std::move(record));
  while (store.records.size() > kHistoryLimit)
    store.records.pop_front();
}

} // namespace

void set_history_dir(HistoryStore& store, const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::lock_guard lock(store.folder_mutex);
  store.folder = folder;
}

void load_history(HistoryStore&) {
  base::note_seam("load_history");
}

std::vector<HistoryRecord> list_history(HistoryStore& store) {
  std::lock_guard lock(store.records_mutex);
  return {store.records.begin(), store.records.end()};
}

void append_fight_records(HistoryStore& store, meter::MeterSnapshot snapshot) {
  const std::uint64_t created_at = platform::clock().wall_ms();
  std::vector<HistoryRecord> records;
  for (auto& [target, actors] : snapshot.by_target_player_skill_stats) {
    HistoryRecord record;
    record.id = fmt::format("{}-{}", target, created_at);
    record.target_id = target;
    for (const auto& [actor, skills] : actors)
      for (const auto& [key, stats] : skills)
        record.total_damage += stats.total_damage;
    if (auto info = snapshot.combat_infos.target_infos.find(target);
        info != snapshot.combat_infos.target_infos.end())
      record.target_info = info->second;
    record.combat_infos = snapshot.combat_infos;
    record.player_skill_stats = std::move(actors);
    if (auto rows = snapshot.by_target_player_stats.find(target);
        rows != snapshot.by_target_player_stats.end())
      record.player_stats = std::move(rows->second);
    record.created_at = created_at;
    records.push_back(std::move(record));
  }
  if (!records.empty()) add_records(store, std::move(records));
}

void push_history_record(HistoryStore& store, HistoryRecord record) {
  std::vector<HistoryRecord> one;
  one.push_back(std::move(record));
  add_records(store, std::move(one));
}

} // namespace qnvx::history
