// shadow_stats.h - what the shadow contexts decode from candidate streams that are not the
// locked combat stream: frames, frames that parsed, damage records and their damage, and
// frames seen twice within one second. A capture has one ShadowStats (SHADOW_STATS), a part
// of its decoding diagnostics (decode_diagnostics.h) that all its shadow contexts count in.
//
// A frame is remembered for 1 s by its fingerprint (the payload's length and 64-bit FNV-1a
// hash), at most 4,096 of them; a frame whose fingerprint is remembered is a duplicate.
// Every 30 s a frame writes, in debug mode, "[METER-SHADOW] up=... frames=... ok_frames=...
// records=... dmg=... dup_hits=... dup_rate=... ratio=..." (dup_rate = duplicates per frame,
// ratio = records per frame); "up" and the 30 s count from the first frame or record.
// Updates take one mutex; the totals can be read without it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace qnvx::capture {

struct ShadowTotals {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> ok_frames{0};
  std::atomic<std::uint64_t> records{0};
  std::atomic<std::uint64_t> damage{0}; // saturating
  std::atomic<std::uint64_t> dup_hits{0};
};

using ShadowFingerprint = std::pair<std::size_t, std::uint64_t>; // payload length, FNV-1a hash

// The fingerprints of the last second, and the report's instants (monotonic), set by the
// first frame or record.
struct ShadowWindow {
  struct Seen {
    std::chrono::nanoseconds at;
    ShadowFingerprint fingerprint;
  };
  std::deque<Seen> recent; // oldest first
  std::map<ShadowFingerprint, std::uint32_t> counts;
  std::optional<std::chrono::nanoseconds> created;
  std::chrono::nanoseconds last_report{};
};

struct ShadowStats {
  ShadowTotals totals;
  std::mutex mutex; // over the window and the updates
  ShadowWindow window;
};

// A 04 38 message on a shadow context (`payload`: from its opcode on).
void count_shadow_frame(ShadowStats& stats, std::span<const std::uint8_t> payload);
// Whether that message parsed.
void count_shadow_result(ShadowStats& stats, bool decoded);
// One damage record a shadow store received.
void add_shadow_damage(ShadowStats& stats, std::uint64_t damage);

} // namespace qnvx::capture
