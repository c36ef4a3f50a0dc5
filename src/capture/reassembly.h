// reassembly.h - TCP reassembly of one stream (one direction of one connection).
//
// Capture copies segments as they pass, so they may come twice, overlap, arrive out of order
// or never arrive at all. reassemble_segment, the one way in, turns them into chunks of
// bytes in sequence order, ready for framing. The life of a segment:
//  - the first segment of a stream is released, whatever its sequence number;
//  - a jump of more than `resync_window` either way from the expected sequence number
//    (`next`; a new connection on the same key, a missed stretch) discards what is held and
//    starts again at this segment;
//  - bytes before `next` were released already: they are trimmed, and a segment with
//    nothing new is dropped as a retransmission;
//  - a segment at `next` is released as a view into the caller's payload, with no copy,
//    followed by every held segment that has become contiguous;
//  - a segment ahead of `next` is copied into the held map. The gap before it ends when the
//    missing bytes arrive, when more than `held_bytes_limit` bytes are held (forced skip),
//    or when a segment arrives `gap_timeout` or more after the gap began (timeout), or when
//    expire_gap finds it that old (the dispatch thread asks while the stream is quiet). A
//    skip goes on at the nearest held segment; past the limit, skips go on until no more
//    than the limit is held, so what a stream holds stays within the limit and one segment.
// Every call gives a SegmentStatus, counted per status in the reassembler; the bytes a skip
// passes over are reported beside the data (SegmentResult::skipped_bytes, and the chunk
// after each jump is marked), never inside it, and framing resynchronises on its own. Sequence
// numbers are serial numbers modulo 2^32. Time is the caller's (monotonic). The only log line is
// the gap timeout's, in debug mode.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qnvx::capture {

// The signed distance of `seq` from `next`: negative before it.
constexpr std::int32_t seq_distance(std::uint32_t seq, std::uint32_t next) {
  return static_cast<std::int32_t>(seq - next);
}
// How far `seq` lies ahead of `from`, going forward round the sequence space.
constexpr std::uint32_t forward_distance(std::uint32_t seq, std::uint32_t from) {
  return seq - from;
}

struct ReassemblyConfig {
  std::uint32_t resync_window = 4'194'304;    // 0x400000
  std::uint64_t held_bytes_limit = 2'097'152; // 2 MiB
  std::chrono::nanoseconds gap_timeout = std::chrono::milliseconds(250);
};

enum class SegmentStatus : std::uint8_t {
  empty,          // no payload: nothing changed
  first,          // the stream's first segment: released, `next` set after it
  resynced,       // more than the resync window away: held data discarded, released
  retransmission, // wholly before `next`: dropped
  trimmed,        // began before `next`: its new bytes released, then what became contiguous
  in_order,       // began at `next`: released, then what became contiguous
  held,           // ahead of `next`: held (replacing a shorter one at its sequence number)
  held_duplicate, // ahead, and as long a segment is held at its number: dropped
  forced_skip,    // held, and more than the limit is held: skipped to the nearest held one
  gap_timeout,    // held, and the gap is older than the timeout: skipped likewise
};
inline constexpr std::size_t kSegmentStatusCount = 10;

// In-order stream bytes: a view into the payload given to reassemble_segment (alive as long
// as it), or a held segment that the chunk owns, cut at the front where it overlapped.
struct Chunk {
  std::span<const std::uint8_t> view;
  std::vector<std::uint8_t> held{};
  std::size_t held_from = 0;
  bool after_jump = false; // the stream jumped right before it: a gap given up, or a far jump

  std::span<const std::uint8_t> bytes() const {
    return held.empty() ? view : std::span<const std::uint8_t>(held).subspan(held_from);
  }
};

struct TcpReassembler {
  ReassemblyConfig config;
  std::optional<std::uint32_t> next;                 // empty until the first segment
  std::optional<std::chrono::nanoseconds> gap_since; // when the wait for a missing segment began
  std::map<std::uint32_t, std::vector<std::uint8_t>> held; // by sequence number
  std::uint64_t held_bytes = 0;
  std::uint64_t retransmissions_dropped = 0; // segments or parts of segments released before
  std::uint64_t forced_skips = 0; // skips forced by the limit; one segment may force several
  std::array<std::uint64_t, kSegmentStatusCount> statuses{}; // calls per SegmentStatus
};

struct SegmentResult {
  SegmentStatus status = SegmentStatus::empty;
  std::uint64_t skipped_bytes = 0; // stream bytes passed over by this call's skips
};

// Skips forced by the held-bytes limit, and skips after the gap timeout.
std::uint64_t gap_skips(const TcpReassembler& r);
std::uint64_t timeouts(const TcpReassembler& r);

// One segment in; `chunks` is replaced by the chunks it releases, in stream order. `key`
// names the stream in the log line.
SegmentResult reassemble_segment(TcpReassembler& r, std::uint32_t seq,
                                 std::span<const std::uint8_t> payload,
                                 std::chrono::nanoseconds now, std::string_view key,
                                 std::vector<Chunk>& chunks);

// Whether the reassembler waits for a missing segment with segments held behind the gap, which
// expire_gap gives up once it is old enough.
bool gap_waiting(const TcpReassembler& r);

// The gap timeout without a segment: when the reassembler has waited `gap_timeout` or more
// for a missing segment, skips to the nearest held one and gives what that releases, with
// status gap_timeout; otherwise releases nothing (status empty, not counted).
SegmentResult expire_gap(TcpReassembler& r, std::chrono::nanoseconds now, std::string_view key,
                         std::vector<Chunk>& chunks);

// Appends every held segment that has become contiguous with `next`, dropping those that lie
// wholly before it and trimming those that overlap it.
void drain_in_order(TcpReassembler& r, std::vector<Chunk>& chunks, std::chrono::nanoseconds now);

// The held sequence number that lies the shortest way forward from `from`.
std::optional<std::uint32_t> next_held_sequence(const TcpReassembler& r, std::uint32_t from);

} // namespace qnvx::capture
