// shadow_stats.h - what the shadow contexts decode from candidate streams that are not the
// locked combat stream: frames, frames that parsed, damage records and their damage, and
// frames seen twice within one second.
//
// A frame is remembered for 1 s by its fingerprint (the payload's length and 64-bit FNV-1a
// hash), at most 4,096 of them; a frame whose fingerprint is remembered is a duplicate.
// Every 30 s a frame writes, in debug mode, "[METER-SHADOW] up=... frames=... ok_frames=...
// records=... dmg=... dup_hits=... dup_rate=... ratio=..." (dup_rate = duplicates per frame,
// ratio = records per frame). Updates take one mutex; the totals can be read without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace qnvx::capture {

struct ShadowTotals {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> ok_frames{0};
  std::atomic<std::uint64_t> records{0};
  std::atomic<std::uint64_t> damage{0}; // saturating
  std::atomic<std::uint64_t> dup_hits{0};
};
inline ShadowTotals SHADOW_STATS;

// A 04 38 message on a shadow context (`payload`: from its opcode on).
void count_shadow_frame(std::span<const std::uint8_t> payload);
// Whether that message parsed.
void count_shadow_result(bool decoded);
// One damage record a shadow store received.
void add_shadow_damage(std::uint64_t damage);

} // namespace qnvx::capture
