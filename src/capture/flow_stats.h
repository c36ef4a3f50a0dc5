// flow_stats.h - per-context counters of the game stream, in a FlowTable (one mutex), behind
// the "[METER-FLOW]" line. A capture has one table (FLOW_STATS), a part of its decoding
// diagnostics (decode_diagnostics.h) that every context of its streams counts in.
//
// An entry is keyed by the decoder context's name (or, for the raw-packet counter, the
// stream key); before an entry is looked up, a table holding more than 64 entries is
// emptied, so streams that come and go cannot grow it. The opcode dispatch counts every
// message it routes in its context's tally, which the framing adds with its skip, bundle
// and partial-note counts once per decode pass (one lock for the pass); the framing counts
// its forced resyncs, and the stream dispatcher counts the 04 38 byte pairs of each
// segment's bytes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qnvx::capture {

// Why the framing skipped one byte.
enum class FramingSkip : std::uint8_t {
  zero_byte,
  bad_length, // an incomplete, overlong or zero length field with 5 bytes left
  length_1_or_2,
  length_3_or_too_long, // 3, or above 65,538
  incomplete_too_long,  // a message past the end whose length is above 8,195
  nothing_after_length, // nothing after the length field and flag byte
};
inline constexpr std::size_t kFramingSkipCount = 6;

struct BundleCounts {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;   // L - 2 each
  std::uint64_t largest = 0; // the largest L - 2
};

// What one decode pass counted.
struct FramingCounts {
  std::array<std::uint64_t, kFramingSkipCount> skip1{};
  BundleCounts bundle;
  std::uint64_t align_dropped = 0; // partial-message notes past the logged ones

  bool any() const;
};

// What a run of messages of one context counted (a decode pass, or one message dispatched
// alone): kept by the context without a lock and added to its entry at the run's end.
struct FlowTally {
  std::uint64_t msgs_0438 = 0;
  std::uint64_t msgs_0538 = 0;
  std::uint64_t other = 0;
  std::uint64_t locked_pkts = 0; // messages dispatched while the context was locked
  std::uint64_t total = 0;
  std::uint64_t bytes = 0;       // payload bytes of every message
  std::uint64_t other_bytes = 0; // and of those counted as other

  FlowTally& operator+=(const FlowTally& more);
};

struct FlowStats {
  std::string key;
  std::chrono::nanoseconds created{};       // monotonic
  std::chrono::nanoseconds last_flow_log{}; // monotonic; the line is due 30 s after it
  FlowTally counted;                        // the messages of every run so far
  FramingCounts framing;
  std::uint64_t pat0438 = 0;      // 04 38 byte pairs in the segments' bytes
  std::uint64_t merged_bytes = 0; // the segments' bytes
  std::optional<std::uint8_t> last_raw_byte;
  std::uint64_t strict = 0;   // forced resyncs that found three chained messages
  std::uint64_t fallback = 0; // those that fell back to the loose scan
  bool sampled = false;       // the first 04 38 of an unlocked context was logged
};

enum class FlowMessage : std::uint8_t { hit_0438, dot_0538, other };

// Looked up by the context's name as it stands, without a copy per message.
struct FlowNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

struct FlowTable {
  std::mutex mutex;
  std::unordered_map<std::string, FlowStats, FlowNameHash, std::equal_to<>> entries;
  std::uint64_t clears = 0; // how often `entries` was emptied
};

// Where one counter's entry stands in its table, kept by the counter between runs so that
// it finds its entry without a lookup by name; good until the table is next emptied (its
// count of clears moves on).
template <class Entry> struct EntryRef {
  Entry* entry = nullptr;
  std::uint64_t clears = 0;
};
using FlowEntryRef = EntryRef<FlowStats>;

// Inline: every message routed is counted.
inline void tally_flow_message(FlowTally& tally, FlowMessage kind, std::size_t payload_length,
                               bool locked) {
  ++tally.total;
  tally.bytes += payload_length;
  tally.locked_pkts += locked;
  switch (kind) {
  case FlowMessage::hit_0438:
    ++tally.msgs_0438;
    break;
  case FlowMessage::dot_0538:
    ++tally.msgs_0538;
    break;
  case FlowMessage::other:
    ++tally.other;
    tally.other_bytes += payload_length;
    break;
  }
}

// Adds a run's tally and its framing counts to the context's entry, and clears the tally.
// Gives the "[METER-FLOW]" line when the run counted messages, the line is due (30 s after
// the last, by `now`, monotonic) and debug mode is on.
// `ref` is the context's own, kept from call to call.
std::optional<std::string> add_flow_counts(FlowTable& table, std::string_view context,
                                           FlowEntryRef& ref, FlowTally& tally,
                                           const FramingCounts& framing,
                                           std::chrono::nanoseconds now, bool locked);
// For a 04 38 while not locked: whether it is the entry's first, the one that is sampled;
// the entry counts as sampled from then on.
bool take_flow_sample(FlowTable& table, std::string_view context);
// Counts one forced resync; gives the entry's strict and fallback counts after it.
std::pair<std::uint64_t, std::uint64_t> count_resync(FlowTable& table, std::string_view context,
                                                     bool strict);
// A copy of the context's entry.
std::optional<FlowStats> flow_stats_of(FlowTable& table, std::string_view context);

// The raw-packet counter, for the bytes a segment brings to its stream: 04 38 pairs, also
// one split between the previous segment's last byte and this one's first.
void update_flow_stats(FlowTable& table, std::string_view key, std::span<const std::uint8_t> data);
// The same for a stream that keeps its entry's `ref` from segment to segment.
void update_flow_stats(FlowTable& table, std::string_view key, FlowEntryRef& ref,
                       std::span<const std::uint8_t> data);

// For the meter's counters: among the entries with messages dispatched while locked, and
// among the others (nickname contexts left out), the largest 04 38 count of one entry and
// that entry's total; zeros for an empty group.
struct FlowDamageLeaders {
  std::uint64_t locked_0438 = 0;
  std::uint64_t locked_total = 0;
  std::uint64_t other_0438 = 0;
  std::uint64_t other_total = 0;
  bool operator==(const FlowDamageLeaders&) const = default;
};
FlowDamageLeaders flow_damage_leaders(FlowTable& table);

} // namespace qnvx::capture
