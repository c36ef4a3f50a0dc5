#include "capture/flow_stats.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace qnvx::capture {
namespace {

constexpr std::size_t kMaxFlowEntries = 64;

struct Table {
  std::mutex mutex;
  std::unordered_map<std::string, FlowStats> entries;
};

Table& flow_stats_table() { // FLOW_STATS
  static Table table;
  return table;
}

// With the table's mutex held.
FlowStats& entry(Table& table, std::string_view context) {
  if (table.entries.size() > kMaxFlowEntries) table.entries.clear();
  auto [it, added] = table.entries.try_emplace(std::string(context));
  if (added) it->second.key = it->first;
  return it->second;
}

} // namespace

bool FramingCounts::any() const {
  return std::ranges::any_of(skip1, [](std::uint64_t n) { return n != 0; }) || bundle.count != 0 ||
         align_dropped != 0;
}

void add_framing_counts(std::string_view context, const FramingCounts& counts) {
  Table& table = flow_stats_table();
  std::lock_guard lock(table.mutex);
  FramingCounts& f = entry(table, context).framing;
  for (std::size_t i = 0; i < kFramingSkipCount; ++i)
    f.skip1[i] += counts.skip1[i];
  f.bundle.count += counts.bundle.count;
  f.bundle.bytes += counts.bundle.bytes;
  f.bundle.largest = std::max(f.bundle.largest, counts.bundle.largest);
  f.align_dropped += counts.align_dropped;
}

std::pair<std::uint64_t, std::uint64_t> count_resync(std::string_view context, bool strict) {
  Table& table = flow_stats_table();
  std::lock_guard lock(table.mutex);
  FlowStats& e = entry(table, context);
  ++(strict ? e.strict : e.fallback);
  return {e.strict, e.fallback};
}

std::optional<FlowStats> flow_stats_of(std::string_view context) {
  Table& table = flow_stats_table();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(std::string(context));
  if (it == table.entries.end()) return std::nullopt;
  return it->second;
}

void update_flow_stats(std::string_view, std::span<const std::uint8_t>) {}

// The dispatch does not count messages per stream yet, so no entry has damage counts.
FlowDamageLeaders flow_damage_leaders() {
  return {};
}

} // namespace qnvx::capture
