#include "capture/flow_stats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/debug_log.h"
#include "capture/find_bytes.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxFlowEntries = 64;
constexpr std::chrono::nanoseconds kFlowLogEvery = 30s;
constexpr std::string_view kNicknameSuffix = ":nickname";

// With the table's mutex held.
FlowStats& entry(FlowTable& table, std::string_view context) {
  if (table.entries.size() > kMaxFlowEntries) {
    table.entries.clear();
    ++table.clears;
  }
  if (auto it = table.entries.find(context); it != table.entries.end()) return it->second;
  FlowStats& added = table.entries[std::string(context)];
  added.key = context;
  added.created = added.last_flow_log = platform::clock().monotonic();
  return added;
}

// The same through a kept reference, looked up again only after the table was emptied (or
// when it is due to be).
FlowStats& entry(FlowTable& table, std::string_view context, FlowEntryRef& ref) {
  if (ref.entry && ref.clears == table.clears && table.entries.size() <= kMaxFlowEntries)
    return *ref.entry;
  FlowStats& e = entry(table, context);
  ref = {&e, table.clears};
  return e;
}

// The 04 38 pairs within `data`, sixteen starts at a time.
std::uint64_t count_0438_pairs(std::span<const std::uint8_t> data) {
  using find_bytes_detail::load_lanes;
  std::uint64_t pairs = 0;
  for (std::size_t from = 0; from + 1 < data.size(); from += 64)
    pairs += static_cast<std::uint64_t>(
        std::popcount(find_bytes_detail::passing_offsets<2>(data, from, [](const std::uint8_t* p) {
          return (load_lanes(p) == 0x04) & (load_lanes(p + 1) == 0x38);
        })));
  return pairs;
}

// `pairs`: those within `data`, counted before the table's lock is taken.
void count_raw_bytes(FlowStats& e, std::span<const std::uint8_t> data, std::uint64_t pairs) {
  e.pat0438 += pairs + (e.last_raw_byte == 0x04 && data[0] == 0x38 ? 1 : 0);
  e.merged_bytes += data.size();
  e.last_raw_byte = data.back();
}

std::string flow_line(const FlowStats& e, bool locked) {
  const FlowTally& c = e.counted;
  const FramingCounts& f = e.framing;
  return fmt::format("[METER-FLOW] port={} 0438={} 0538={} other={} locked_pkts={} total={} "
                     "now_locked={} bytes={} other_bytes={} skip1=[{}] bundle={},{},{} "
                     "align_dropped={} pat0438={} merged_bytes={}",
                     e.key, c.msgs_0438, c.msgs_0538, c.other, c.locked_pkts, c.total, locked,
                     c.bytes, c.other_bytes, fmt::join(f.skip1, ","), f.bundle.count,
                     f.bundle.bytes, f.bundle.largest, f.align_dropped, e.pat0438, e.merged_bytes);
}

} // namespace

FlowTally& FlowTally::operator+=(const FlowTally& more) {
  msgs_0438 += more.msgs_0438;
  msgs_0538 += more.msgs_0538;
  other += more.other;
  locked_pkts += more.locked_pkts;
  total += more.total;
  bytes += more.bytes;
  other_bytes += more.other_bytes;
  return *this;
}

bool FramingCounts::any() const {
  return std::ranges::any_of(skip1, [](std::uint64_t n) { return n != 0; }) || bundle.count != 0 ||
         align_dropped != 0;
}

std::optional<std::string> add_flow_counts(FlowTable& table, std::string_view context,
                                           FlowEntryRef& ref, FlowTally& tally,
                                           const FramingCounts& framing,
                                           std::chrono::nanoseconds now, bool locked) {
  const FlowTally counted = std::exchange(tally, {});
  if (counted.total == 0 && !framing.any()) return std::nullopt;
  std::lock_guard lock(table.mutex);
  FlowStats& e = entry(table, context, ref);
  FramingCounts& f = e.framing;
  for (std::size_t i = 0; i < kFramingSkipCount; ++i)
    f.skip1[i] += framing.skip1[i];
  f.bundle.count += framing.bundle.count;
  f.bundle.bytes += framing.bundle.bytes;
  f.bundle.largest = std::max(f.bundle.largest, framing.bundle.largest);
  f.align_dropped += framing.align_dropped;
  if (counted.total == 0) return std::nullopt;
  e.counted += counted;
  if (now - e.last_flow_log < kFlowLogEvery) return std::nullopt;
  e.last_flow_log = now;
  if (!base::DEBUG_MODE) return std::nullopt;
  return flow_line(e, locked);
}

bool take_flow_sample(FlowTable& table, std::string_view context) {
  std::lock_guard lock(table.mutex);
  FlowStats& e = entry(table, context);
  return !std::exchange(e.sampled, true);
}

std::pair<std::uint64_t, std::uint64_t> count_resync(FlowTable& table, std::string_view context,
                                                     bool strict) {
  std::lock_guard lock(table.mutex);
  FlowStats& e = entry(table, context);
  ++(strict ? e.strict : e.fallback);
  return {e.strict, e.fallback};
}

std::optional<FlowStats> flow_stats_of(FlowTable& table, std::string_view context) {
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(context);
  if (it == table.entries.end()) return std::nullopt;
  return it->second;
}

void update_flow_stats(FlowTable& table, std::string_view key, std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  const std::uint64_t pairs = count_0438_pairs(data);
  std::lock_guard lock(table.mutex);
  count_raw_bytes(entry(table, key), data, pairs);
}

void update_flow_stats(FlowTable& table, std::string_view key, FlowEntryRef& ref,
                       std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  const std::uint64_t pairs = count_0438_pairs(data);
  std::lock_guard lock(table.mutex);
  count_raw_bytes(entry(table, key, ref), data, pairs);
}

FlowDamageLeaders flow_damage_leaders(FlowTable& table) {
  std::lock_guard lock(table.mutex);
  FlowDamageLeaders leaders;
  for (const auto& [key, e] : table.entries) {
    if (key.ends_with(kNicknameSuffix)) continue;
    auto [count, total] = e.counted.locked_pkts > 0
                              ? std::tie(leaders.locked_0438, leaders.locked_total)
                              : std::tie(leaders.other_0438, leaders.other_total);
    if (e.counted.msgs_0438 >= count) {
      count = e.counted.msgs_0438;
      total = e.counted.total;
    }
  }
  return leaders;
}

} // namespace qnvx::capture
