// history_store.h - the stored fights of one kind (PvE or PvP), as the meter service fills
// them.
//
// A store keeps at most 500 records, oldest first; every addition drops the oldest beyond
// that. The records live in memory only for now: the history file and its format come with
// the battle history, so a folder is remembered but nothing is read from or written to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history/fight_records.h"

namespace qnvx::history {

inline constexpr std::size_t kHistoryLimit = 500;

// One stored fight.
struct HistoryRecord {
  std::string id;
  std::uint32_t target_id = 0;
  std::uint64_t total_damage = 0;
  std::optional<TargetInfo> target_info;
  CombatInfos combat_infos;
  // Actor -> skill key -> figures, on the record's target.
  std::map<std::uint32_t, std::map<std::uint32_t, SkillStats>> player_skill_stats;
  std::map<std::uint32_t, SkillStats> player_stats_total;
  std::map<std::uint32_t, std::string> player_names;
  std::map<std::uint32_t, PlayerOverviewStat> player_stats;
  std::map<std::uint32_t, std::vector<BuffSummary>> use_buffs_by_target;
  bool pvp = false;
  std::optional<std::string> pvp_job; // class key of the opponent
  bool pvp_killer_is_me = false;
  double pvp_duration = 0;      // seconds
  std::uint64_t created_at = 0; // Unix ms

  bool operator==(const HistoryRecord&) const = default;
};

struct HistoryStore {
  std::mutex records_mutex;
  std::deque<HistoryRecord> records; // oldest first
  std::mutex folder_mutex;
  std::optional<std::filesystem::path> folder;
};

// Creates the folder (a failure is ignored) and remembers it.
void set_history_dir(HistoryStore& store, const std::filesystem::path& folder);
// Reads the stored fights of the store's folder; until the history file exists this keeps the
// store as it is.
void load_history(HistoryStore& store);
// A copy of the records, oldest first.
std::vector<HistoryRecord> list_history(HistoryStore& store);
// Adds the records after the stored ones, in their order; then the oldest beyond the limit go.
void add_history_records(HistoryStore& store, std::vector<HistoryRecord> records);
// The same for one record.
void push_history_record(HistoryStore& store, HistoryRecord record);

} // namespace qnvx::history
