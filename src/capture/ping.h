// ping.h - the latency to the game server, measured without sending anything.
//
// Segments from the client mark when it sent something; segments of the locked combat
// stream carry timestamps (echoes, the server's uptime, or a clock). Each method that gives a
// plausible round trip records it as the current ping and appends it to a ring of samples:
//   adaptive   a learned marker followed by a timestamp echoed back (0001 epoch, Unix ms or s)
//   pairing    heartbeat value h against client marker times: their offset, once confirmed
//   counter    h read as the performance counter (switched off when it disagrees with pairing)
//   0001 epoch h above 5e11 read as milliseconds since 0001-01-01
//   uptime     h as the server's uptime, against the smallest offset of the last ten minutes
// The dispatch thread feeds it; readers take the mutex and copy the current ping. A capture
// session owns one PingState, which its stream dispatchers feed, and publishes it as the
// running capture's (running_capture.h) for its life; the meter reads the ping there, and
// its simulator records its samples there.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "capture/ping_scan.h"
#include "capture/running_capture.h"

namespace qnvx::capture {

using Marker = std::array<std::uint8_t, 4>;

struct PingState {
  std::mutex mutex;
  std::optional<double> current_ping_ms;
  std::optional<std::int64_t> pair_offset_ms;
  std::deque<std::pair<std::uint64_t, double>> samples;            // (wall ms, round trip)
  std::deque<std::pair<std::int64_t, std::int64_t>> epoch_samples; // (capture ms, offset)
  std::deque<std::int64_t> client_marker_times;
  std::vector<std::int64_t> previous_candidates;
  struct Probe {
    std::int64_t time = 0;
    Marker marker{};
    std::uint8_t kind = 255; // 255: none
    std::uint32_t hits = 0;
  } adaptive_probe;
  struct Candidate {
    std::uint64_t value = 0;
    std::int64_t capture_ms = 0;
    std::uint32_t hits = 0;
  };
  // Indexed by the offset in the segment; an entry of 0 hits is no candidate.
  std::vector<Candidate> heartbeat_candidates;
  std::uint32_t perf_disagreements = 0;
  std::optional<Marker> uptime_marker;
  bool perf_disabled = false;
  std::optional<std::pair<Marker, std::uint8_t>> adaptive_marker; // marker and its kind
  // The adaptive learner's windows around one capture millisecond, which the segments of a
  // burst share: kept until a segment of another millisecond comes.
  struct Windows {
    std::int64_t capture_ms = 0;
    std::array<ValueRange, 3> values{};
    WindowBytes bytes{};
  };
  std::optional<Windows> learner_windows;
};

inline constexpr std::size_t kPingSamplesKept = 10'000;

// PING_STATE: the running capture's; null while none is published.
std::shared_ptr<PingState> running_ping_state();

// A segment of the client (opposite to the locked stream).
void count_client_markers(PingState& state, std::span<const std::uint8_t> segment,
                          double capture_seconds);
// A segment of the locked combat stream (from the server).
void measure_ping(PingState& state, std::span<const std::uint8_t> segment, double capture_seconds);
// Records a value as if measured (the simulators).
void set_ping_sample(PingState& state, double ms);
std::optional<double> current_ping(PingState& state);
// The same on the running capture's: nothing is recorded, and there is no ping, while none
// is published.
void set_running_ping_sample(double ms);
std::optional<double> running_ping();

} // namespace qnvx::capture
