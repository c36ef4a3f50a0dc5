// receive_loop.h - the receive loop, which keeps the segments of candidate game connections
// and queues them, and the watchdog that forces a reconnection when the driver goes silent.
//
// Which segments are kept (select_packet): TLS records are skipped; a connection, both of
// its directions alike (keyed by its port pair), becomes a candidate with its first segment
// that carries the marker 0E 00 36 (that segment included) and stays one for 30 s after its
// last marker segment. Candidates are swept at most once a second. The exact choice of the
// combat stream is the stream dispatcher's.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "capture/capture_state.h"
#include "platform/stop.h"

namespace qnvx::capture {

inline constexpr std::array<std::uint8_t, 3> MARKER_BYTES{0x0E, 0x00, 0x36};
inline constexpr std::size_t kReceiveBufferBytes = 65'575;

// A TLS record header: content type 0x14-0x17, version 3.0-3.4.
bool is_tls_record_header(std::span<const std::uint8_t> payload);
bool carries_marker(std::span<const std::uint8_t> payload);

struct CandidatePairs {
  using Nanos = std::chrono::nanoseconds;
  explicit CandidatePairs(Nanos now) : last_sweep(now) {}
  // (lower port << 16 | higher port) -> monotonic time of its last marker segment
  std::unordered_map<std::uint32_t, Nanos> last_marker;
  Nanos last_sweep;
  std::uint64_t fragments_dropped = 0; // FRAGMENTS_DROPPED: the IP fragments dropped so far
};

// The segment of `packet` when the receive loop queues it; `now` is monotonic.
std::optional<TcpSegmentView> select_packet(CandidatePairs& pairs,
                                            std::span<const std::uint8_t> packet,
                                            std::chrono::nanoseconds now);

// Receives on `handle` while running and no stop is requested; after a receive failure it
// closes the handle and reconnects with a back-off of 1, 2, 4, then 5 s (a stop ends the
// wait). Closes its handle when it ends. Packets the queue refused and packets the driver
// dropped are counted in the state's counters and logged in debug mode, each at most every
// 5 s.
void packet_receive_loop(CaptureState state, SharedHandle handle, platform::Stop stop = {});

// Every 15 s while running and no stop is requested (a stop ends the wait): when two checks
// in a row find the last packet 60 s old or more, shuts the handle down, which makes the
// receive loop reconnect. No packet since the handle opened never counts as silence.
void capture_watchdog(CaptureState state, platform::Stop stop = {});

} // namespace qnvx::capture
