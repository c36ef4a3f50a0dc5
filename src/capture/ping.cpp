#include "capture/ping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/debug_log.h"
#include "capture/find_bytes.h"
#include "capture/ping_scan.h"
#include "capture/running_capture.h"
#include "capture/varint.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

constexpr Marker kDefaultHeartbeat{0x03, 0x36, 0x00, 0x00};
constexpr std::array<Marker, 2> kClientMarkers{
    {{0x05, 0x23, 0x0C, 0x0F}, {0x05, 0x23, 0x0D, 0x10}}};
constexpr std::int64_t kEpoch0001Ms = 62'135'596'800'000;
constexpr std::int64_t kPerfOffset = 16'777'216'000;
constexpr std::int64_t kWindowMs = 600'000;

using Bytes = std::span<const std::uint8_t>;

std::uint64_t u64_at(Bytes b, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, b.data() + at, sizeof v); // little-endian on the wire and here
  return v;
}

// Seconds to whole milliseconds: truncated, saturating, 0 for NaN.
std::int64_t whole_ms(double seconds) {
  const double ms = seconds * 1000.0;
  if (std::isnan(ms)) return 0;
  if (ms >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

// A timestamp of the adaptive kinds as Unix milliseconds; none when unusable.
std::optional<std::int64_t> unix_ms_of(std::uint64_t v, std::uint8_t kind) {
  switch (kind) {
  case 0:
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(v) - kEpoch0001Ms;
  case 1:
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(v);
  case 2:
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1000)
      return std::nullopt;
    return static_cast<std::int64_t>(v) * 1000;
  }
  return std::nullopt;
}

// The values v whose conversion by one kind lies within the window of t, as a range: the
// learner tests each offset of a segment against the three ranges instead of converting its
// value three times. `Int` holds t ± the window plus the epoch's offset.
template <class Int> ValueRange clamp_range(Int low, Int high, Int most) {
  low = std::max<Int>(low, 0);
  high = std::min(high, most);
  if (low > high) return {};
  return {static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high)};
}

template <class Int> Int floor_div_1000(Int a) {
  return a / 1000 - (a % 1000 < 0 ? 1 : 0);
}

template <class Int> std::array<ValueRange, 3> window_ranges_in(Int t) {
  constexpr Int kMost = std::numeric_limits<std::int64_t>::max();
  const Int low = t - kWindowMs, high = t + kWindowMs;
  return {clamp_range<Int>(low + kEpoch0001Ms, high + kEpoch0001Ms, kMost),
          clamp_range<Int>(low, high, kMost),
          clamp_range<Int>(-floor_div_1000<Int>(-low), floor_div_1000(high), kMost / 1000)};
}

// In 64 bits for the times of any clock, in 128 (and a library division) beyond them.
std::array<ValueRange, 3> window_ranges(std::int64_t t) {
  constexpr std::int64_t kFits = std::int64_t{1} << 61;
  if (t > -kFits && t < kFits) return window_ranges_in(t);
  return window_ranges_in(__int128{t});
}

// a - b and a + b, none when the result leaves the 64-bit range: heartbeat values come off
// the wire and may lie anywhere in it.
std::optional<std::int64_t> minus(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
  return result;
}
std::optional<std::int64_t> plus(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
  return result;
}

// |a - b| <= limit.
bool within(std::int64_t a, std::int64_t b, std::int64_t limit) {
  const std::optional<std::int64_t> d = minus(a, b);
  return d && *d >= -limit && *d <= limit;
}

// The round trip of a heartbeat h sent at h + offset and captured at t.
std::optional<std::int64_t> paired_trip(std::int64_t t, std::int64_t h, std::int64_t offset) {
  const std::optional<std::int64_t> sent = plus(h, offset);
  return sent ? minus(t, *sent) : std::nullopt;
}

bool is_client_marker(Bytes segment) {
  for (const auto& m : kClientMarkers)
    if (find_bytes(segment, m)) return true;
  bool heartbeat_sized = false;
  std::size_t at = 0;
  while (at < segment.size()) {
    const auto e = read_varint(segment, at);
    if (!e || e->value < 4) return false;
    heartbeat_sized |= e->value == 15 || e->value == 16;
    at += e->value;
  }
  return at == segment.size() && heartbeat_sized;
}

void record(PingState& s, double r) {
  s.current_ping_ms = r;
  s.samples.emplace_back(platform::clock().wall_ms(), r);
  while (s.samples.size() > kPingSamplesKept)
    s.samples.pop_front();
}

void record_measured(PingState& s, double r) {
  record(s, r);
  s.adaptive_probe = {};
}

std::string marker_text(const Marker& m) {
  return fmt::format("{:02X} {:02X} {:02X} {:02X}", m[0], m[1], m[2], m[3]);
}

// Calls `visit` with each offset of the segment that `offsets` passes (ping_scan.h), from
// `first` on and in order, until it gives true; gives whether one did.
template <class Offsets, class Visit>
bool for_each_passing_offset(Bytes segment, std::size_t first, Offsets offsets, Visit visit) {
  for (std::size_t from = 0; from < segment.size(); from += 64)
    for (std::uint64_t bits = offsets(from); bits != 0; bits &= bits - 1) {
      const std::size_t c = from + static_cast<std::size_t>(std::countr_zero(bits));
      if (c >= first && visit(c)) return true;
    }
  return false;
}

bool adaptive_method(PingState& s, Bytes segment, std::int64_t t, double x) {
  const auto [marker, kind] = *s.adaptive_marker;
  bool recorded = false;
  const auto markers = [&](std::size_t from) { return marker_offsets(segment, from, marker); };
  for_each_passing_offset(segment, 0, markers, [&](std::size_t q) {
    auto u = unix_ms_of(u64_at(segment, q + 4), kind);
    if (!u || std::llabs(*u - t) > kWindowMs) return false;
    const double r = std::round(x - static_cast<double>(*u));
    if (r >= 10 && r <= 1000) {
      record_measured(s, r);
      recorded = true;
    }
    return false;
  });
  return recorded;
}

// One heartbeat occurrence; true when it recorded a value.
bool heartbeat_method(PingState& s, std::int64_t h, std::int64_t t, double x) {
  std::optional<std::int64_t> rp;
  std::vector<std::int64_t> candidates;
  for (std::int64_t a : s.client_marker_times)
    if (t - a >= 0 && t - a <= 1000)
      if (const auto c = minus(a, h)) candidates.push_back(*c);
  if (!candidates.empty()) {
    std::optional<std::int64_t> winner;
    if (s.pair_offset_ms)
      for (auto c : candidates)
        if (within(c, *s.pair_offset_ms, 15)) {
          winner = c;
          break;
        }
    if (!winner)
      for (auto c : candidates) {
        if (std::ranges::any_of(s.previous_candidates,
                                [c](std::int64_t p) { return within(c, p, 15); })) {
          winner = c;
          break;
        }
      }
    if (winner) {
      s.pair_offset_ms = *winner;
      rp = paired_trip(t, h, *winner);
    }
    s.previous_candidates = std::move(candidates);
  } else if (s.pair_offset_ms) {
    rp = paired_trip(t, h, *s.pair_offset_ms);
  }
  const bool pairing_valid = rp && *rp >= 1 && *rp <= 1000;

  if (!s.perf_disabled) {
    const auto& clock = platform::clock();
    const std::int64_t frequency =
        clock.performance_frequency() < 2 ? 1 : clock.performance_frequency();
    const auto perf = static_cast<std::int64_t>(static_cast<__int128>(clock.performance_counter()) *
                                                1000 / frequency);
    const std::optional<std::int64_t> sv = minus(h, kPerfOffset);
    if (sv && *sv >= 0 && *sv <= perf) {
      const std::int64_t rc =
          (t - static_cast<std::int64_t>(platform::clock().wall_ms())) + (perf - *sv);
      if (rc >= 1 && rc <= 1000) {
        if (!pairing_valid) {
          record_measured(s, static_cast<double>(rc));
          return true;
        }
        if (std::llabs(rc - *rp) <= 25) {
          s.perf_disagreements = 0;
          record_measured(s, static_cast<double>(rc));
          return true;
        }
        if (++s.perf_disagreements > 1 && !s.perf_disabled) {
          s.perf_disabled = true;
          if (base::DEBUG_MODE)
            base::debug_log_str(
                "[METER-PING] perf counter disagrees with request pairing; perf layer disabled");
        }
      }
    }
  }
  if (pairing_valid) {
    record_measured(s, static_cast<double>(*rp));
    return true;
  }
  if (h > 500'000'000'000) {
    const double r = std::round(x - static_cast<double>(h - kEpoch0001Ms));
    if (r >= 10 && r <= 1000) {
      record_measured(s, r);
      return true;
    }
    return false;
  }
  const std::optional<std::int64_t> offset = minus(t, h);
  if (!offset) return false;
  std::erase_if(s.epoch_samples, [&](const auto& e) { return e.first < t - kWindowMs; });
  s.epoch_samples.emplace_back(t, *offset);
  std::int64_t smallest = s.epoch_samples.front().second;
  for (const auto& e : s.epoch_samples)
    smallest = std::min(smallest, e.second);
  const std::optional<std::int64_t> r = minus(*offset, smallest);
  if (r && *r >= 10 && *r <= 1000) {
    record_measured(s, static_cast<double>(*r));
    return true;
  }
  return false;
}

const PingState::Windows& learner_windows(PingState& s, std::int64_t t) {
  if (!s.learner_windows || s.learner_windows->capture_ms != t) {
    const std::array<ValueRange, 3> values = window_ranges(t);
    s.learner_windows = {t, values, window_bytes(values)};
  }
  return *s.learner_windows;
}

// The learner of the adaptive timestamp; true when it ended the call.
bool learn_adaptive(PingState& s, Bytes segment, std::int64_t t) {
  const PingState::Windows& windows = learner_windows(s, t);
  const std::array<ValueRange, 3>& in_window = windows.values;
  const WindowBytes& tested = windows.bytes;
  const auto offsets = [&](std::size_t from) { return window_offsets(segment, from, tested); };
  return for_each_passing_offset(segment, 0, offsets, [&](std::size_t c) {
    const std::uint64_t v = u64_at(segment, c);
    if (!in_window[0].holds(v) && !in_window[1].holds(v) && !in_window[2].holds(v)) return false;
    Marker marker;
    for (int i = 0; i < 4; ++i) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(c) - 4 + i;
      marker[static_cast<std::size_t>(i)] = segment[at < 0 ? 0 : static_cast<std::size_t>(at)];
    }
    for (std::uint8_t kind : {0, 1, 2}) {
      if (!in_window[kind].holds(v)) continue;
      const auto u = unix_ms_of(v, kind);
      auto& probe = s.adaptive_probe;
      if (probe.kind == 255 || probe.kind != kind || probe.marker != marker || probe.hits == 0) {
        probe = {*u, marker, kind, 1};
        return true;
      }
      const std::int64_t interval = *u - probe.time;
      if (interval >= 5000 && interval <= 15'000) {
        const std::uint32_t hits = probe.hits + 1;
        if (hits >= 3) {
          s.adaptive_marker = std::pair{marker, kind};
          probe = {};
          if (base::DEBUG_MODE)
            base::debug_log("[METER-PING] adaptive heartbeat learned: marker={} epoch={} hits={}",
                            marker_text(marker), kind, hits);
        } else {
          probe = {*u, marker, kind, hits};
        }
        return true;
      }
      probe = {*u, marker, kind, 0};
    }
    return false;
  });
}

void learn_heartbeat(PingState& s, Bytes segment, std::int64_t t) {
  if (s.uptime_marker) return;
  const auto offsets = [&](std::size_t from) { return uptime_offsets(segment, from); };
  for_each_passing_offset(segment, 4, offsets, [&](std::size_t f) {
    const std::uint64_t v = u64_at(segment, f);
    if (!kUptimeRange.holds(v)) return false;
    if (s.heartbeat_candidates.size() <= f) s.heartbeat_candidates.resize(segment.size());
    auto& c = s.heartbeat_candidates[f];
    if (c.hits == 0) {
      c = {v, t, 1};
      return false;
    }
    const std::int64_t dv = static_cast<std::int64_t>(v) - static_cast<std::int64_t>(c.value);
    const std::int64_t dt = t - c.capture_ms;
    const bool consistent = dv >= 2 && dt >= 5000 && dt <= 15'000 && std::llabs(dv - dt) <= 2000;
    const PingState::Candidate previous = c;
    c = {v, t, consistent ? c.hits + 1 : 1};
    if (c.hits < 3) return false;
    const Marker marker{segment[f - 4], segment[f - 3], segment[f - 2], segment[f - 1]};
    s.uptime_marker = marker;
    s.epoch_samples.emplace_back(
        t, std::min(previous.capture_ms - static_cast<std::int64_t>(previous.value),
                    t - static_cast<std::int64_t>(v)));
    s.heartbeat_candidates = {};
    if (base::DEBUG_MODE)
      base::debug_log("[METER-PING] uptime-epoch heartbeat learned: marker={}",
                      marker_text(marker));
    return true;
  });
}

} // namespace

std::shared_ptr<PingState> running_ping_state() {
  return running<PingState>();
}

void count_client_markers(PingState& state, Bytes segment, double capture_seconds) {
  if (!is_client_marker(segment)) return;
  const std::int64_t t = whole_ms(capture_seconds);
  std::lock_guard lock(state.mutex);
  state.client_marker_times.push_back(t);
  while (!state.client_marker_times.empty() && t - state.client_marker_times.front() > 1000)
    state.client_marker_times.pop_front();
}

void measure_ping(PingState& state, Bytes segment, double capture_seconds) {
  if (segment.size() < 12) return;
  const std::int64_t t = whole_ms(capture_seconds);
  const double x = std::isnan(capture_seconds) ? 0 : capture_seconds * 1000.0;
  std::lock_guard lock(state.mutex);
  if (state.adaptive_marker && adaptive_method(state, segment, t, x)) return;
  const Marker m = state.uptime_marker.value_or(kDefaultHeartbeat);
  const auto markers = [&](std::size_t from) { return marker_offsets(segment, from, m); };
  if (for_each_passing_offset(segment, 0, markers, [&](std::size_t q) {
        return heartbeat_method(state, static_cast<std::int64_t>(u64_at(segment, q + 4)), t, x);
      }))
    return;
  if (state.current_ping_ms || state.adaptive_marker) return;
  if (!learn_adaptive(state, segment, t)) learn_heartbeat(state, segment, t);
}

void set_ping_sample(PingState& state, double ms) {
  std::lock_guard lock(state.mutex);
  record(state, ms);
}

std::optional<double> current_ping(PingState& state) {
  std::lock_guard lock(state.mutex);
  return state.current_ping_ms;
}

void set_running_ping_sample(double ms) {
  if (const auto state = running_ping_state()) set_ping_sample(*state, ms);
}

std::optional<double> running_ping() {
  const auto state = running_ping_state();
  return state ? current_ping(*state) : std::nullopt;
}

} // namespace qnvx::capture
