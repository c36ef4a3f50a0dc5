#include "meter/snapshot_records.h"

#include <algorithm>

#include "base/json_codec.h"
#include "meter/pvp.h"

namespace qnvx::meter {
namespace {

// Both are sorted, so each name is looked for just after the previous one.
void add_specials(SpecialCounts& into, const SpecialCounts& from) {
  auto hint = into.begin();
  for (const auto& [name, count] : from) {
    hint = into.try_emplace(hint, name, 0);
    hint->second += count;
    ++hint;
  }
}

// The sorted value's objects enter the ordered one in their sorted order.
template <class Record> nlohmann::ordered_json sorted_payload(const Record& record) {
  return nlohmann::ordered_json(base::json_form::to_value(record));
}

} // namespace

void add_hit(SkillStats& stats, std::uint64_t damage, const SpecialCounts& specials) {
  ++stats.counts;
  stats.total_damage += damage;
  stats.max_damage = std::max(stats.max_damage, damage);
  stats.min_damage = std::min(stats.min_damage, damage);
  add_specials(stats.special_counts, specials);
}

void merge_skill_stats(SkillStats& into, const SkillStats& from) {
  into.counts += from.counts;
  into.total_damage += from.total_damage;
  into.min_damage = std::min(into.min_damage, from.min_damage);
  into.max_damage = std::max(into.max_damage, from.max_damage);
  add_specials(into.special_counts, from.special_counts);
}

std::string snapshot_reply_text(const MeterSnapshot& snapshot) {
  return base::json_form::write_text(snapshot, base::json_form::Layout::compact);
}

nlohmann::ordered_json snapshot_event_payload(const MeterSnapshot& snapshot) {
  return sorted_payload(snapshot);
}

nlohmann::ordered_json pvp_snapshot_event_payload(const PvpSnapshot& snapshot) {
  return sorted_payload(snapshot);
}

} // namespace qnvx::meter
