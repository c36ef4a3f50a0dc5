#include "capture/reassembly.h"

#include <algorithm>
#include <cstdlib>

#include "base/debug_log.h"

namespace qnvx::capture {
namespace {

using Nanos = std::chrono::nanoseconds;
using Bytes = std::span<const std::uint8_t>;

SegmentResult counted(TcpReassembler& r, SegmentStatus status, std::uint64_t skipped = 0) {
  ++r.statuses[static_cast<std::size_t>(status)];
  return {status, skipped};
}

std::uint32_t length_of(Bytes payload) {
  return static_cast<std::uint32_t>(payload.size());
}

void release_held(TcpReassembler& r, std::size_t length) {
  r.held_bytes -= std::min<std::uint64_t>(r.held_bytes, length);
}

// Walks back round the held map from `next`, over the segments that start before it:
// those wholly before it are dropped, and the nearest one reaching past it is given.
std::optional<std::uint32_t> settle_behind(TcpReassembler& r) {
  const std::uint32_t next = *r.next;
  std::optional<std::uint32_t> reaching;
  auto it = r.held.lower_bound(next);
  for (std::size_t left = r.held.size(); left > 0; --left) {
    if (it == r.held.begin()) it = r.held.end();
    --it;
    if (seq_distance(it->first, next) >= 0) break; // round to the segments ahead
    if (forward_distance(next, it->first) >= it->second.size()) {
      release_held(r, it->second.size());
      ++r.retransmissions_dropped;
      it = r.held.erase(it);
    } else if (!reaching) {
      reaching = it->first;
    }
  }
  return reaching;
}

// Skips the gap to the nearest held segment and releases from there.
std::uint64_t skip_gap(TcpReassembler& r, Nanos now, std::vector<Chunk>& chunks) {
  const std::uint32_t to = *next_held_sequence(r, *r.next);
  const std::int32_t skipped = seq_distance(to, *r.next);
  r.next = to;
  r.gap_since.reset();
  const std::size_t first = chunks.size();
  drain_in_order(r, chunks, now);
  if (chunks.size() > first) chunks[first].after_jump = true;
  return skipped > 0 ? static_cast<std::uint64_t>(skipped) : 0;
}

// A skip may release as little as one byte before the next gap, so skips go on until no
// more than the limit is held.
std::uint64_t skip_to_limit(TcpReassembler& r, Nanos now, std::vector<Chunk>& chunks) {
  std::uint64_t skipped = 0;
  while (r.held_bytes > r.config.held_bytes_limit) {
    skipped += skip_gap(r, now, chunks);
    ++r.forced_skips;
  }
  return skipped;
}

std::uint64_t total_bytes(const std::vector<Chunk>& chunks) {
  std::uint64_t total = 0;
  for (const Chunk& c : chunks)
    total += c.bytes().size();
  return total;
}

SegmentResult hold_ahead(TcpReassembler& r, std::uint32_t seq, Bytes payload, Nanos now,
                         std::string_view key, std::vector<Chunk>& chunks) {
  SegmentStatus status = SegmentStatus::held;
  auto [it, added] = r.held.try_emplace(seq);
  if (!added && it->second.size() >= payload.size()) {
    ++r.retransmissions_dropped;
    status = SegmentStatus::held_duplicate;
  } else {
    if (!added) release_held(r, it->second.size());
    it->second.assign(payload.begin(), payload.end());
    r.held_bytes += payload.size();
  }
  if (!r.gap_since) r.gap_since = now;

  if (r.held_bytes > r.config.held_bytes_limit)
    return counted(r, SegmentStatus::forced_skip, skip_to_limit(r, now, chunks));
  const SegmentResult expired = expire_gap(r, now, key, chunks);
  return expired.status == SegmentStatus::gap_timeout ? expired : counted(r, status);
}

} // namespace

std::uint64_t gap_skips(const TcpReassembler& r) {
  return r.forced_skips;
}

std::uint64_t timeouts(const TcpReassembler& r) {
  return r.statuses[static_cast<std::size_t>(SegmentStatus::gap_timeout)];
}

bool gap_waiting(const TcpReassembler& r) {
  return r.gap_since && !r.held.empty();
}

SegmentResult expire_gap(TcpReassembler& r, Nanos now, std::string_view key,
                         std::vector<Chunk>& chunks) {
  chunks.clear();
  if (!gap_waiting(r)) return {};
  const Nanos age = now - *r.gap_since;
  if (age < r.config.gap_timeout) return {};
  const std::size_t held_segments = r.held.size();
  const SegmentResult result = counted(r, SegmentStatus::gap_timeout, skip_gap(r, now, chunks));
  if (base::DEBUG_MODE)
    base::debug_log("[METER-REASM] port={} gap timeout {}ms → skip gap={}B held_segments={} "
                    "out_segments={} out_bytes={} total_timeouts={}",
                    key, std::chrono::duration_cast<std::chrono::milliseconds>(age).count(),
                    result.skipped_bytes, held_segments, chunks.size(), total_bytes(chunks),
                    timeouts(r));
  return result;
}

SegmentResult reassemble_segment(TcpReassembler& r, std::uint32_t seq, Bytes payload, Nanos now,
                                 std::string_view key, std::vector<Chunk>& chunks) {
  chunks.clear();
  if (payload.empty()) return counted(r, SegmentStatus::empty);
  if (!r.next) {
    r.next = seq + length_of(payload);
    chunks.push_back({payload});
    return counted(r, SegmentStatus::first);
  }
  const std::int32_t d = seq_distance(seq, *r.next);
  if (std::abs(std::int64_t{d}) > r.config.resync_window) {
    r.held.clear();
    r.held_bytes = 0;
    r.gap_since.reset();
    r.next = seq + length_of(payload);
    chunks.push_back({.view = payload, .after_jump = true});
    return counted(r, SegmentStatus::resynced, d > 0 ? static_cast<std::uint64_t>(d) : 0);
  }
  if (d > 0) return hold_ahead(r, seq, payload, now, key, chunks);

  SegmentStatus status = SegmentStatus::in_order;
  if (d < 0) {
    const auto before = static_cast<std::size_t>(-std::int64_t{d});
    if (payload.size() <= before) {
      ++r.retransmissions_dropped;
      return counted(r, SegmentStatus::retransmission);
    }
    payload = payload.subspan(before);
    status = SegmentStatus::trimmed;
  }
  chunks.push_back({payload});
  *r.next += length_of(payload);
  drain_in_order(r, chunks, now);
  return counted(r, status);
}

void drain_in_order(TcpReassembler& r, std::vector<Chunk>& chunks, Nanos now) {
  bool appended = false;
  while (!r.held.empty()) {
    const std::optional<std::uint32_t> reaching = settle_behind(r);
    auto it = r.held.find(*r.next); // an exact start wins over one reaching past next
    if (it == r.held.end() && reaching) it = r.held.find(*reaching);
    if (it == r.held.end()) break;
    const std::uint32_t cut = forward_distance(*r.next, it->first);
    Chunk chunk{{}, std::move(it->second), cut, false};
    r.held.erase(it);
    release_held(r, chunk.held.size());
    if (cut > 0) ++r.retransmissions_dropped;
    *r.next += length_of(chunk.bytes());
    chunks.push_back(std::move(chunk));
    appended = true;
  }
  if (r.held.empty())
    r.gap_since.reset();
  else if (appended)
    r.gap_since = now; // the wait for the next gap starts afresh
}

std::optional<std::uint32_t> next_held_sequence(const TcpReassembler& r, std::uint32_t from) {
  if (r.held.empty()) return std::nullopt;
  auto it = r.held.lower_bound(from);
  return it != r.held.end() ? it->first : r.held.begin()->first;
}

} // namespace qnvx::capture
