// shadow_stats.h - what the shadow contexts decode from candidate streams that are not the
// locked combat stream: frames, frames that parsed, damage records and their damage.
//
// Only the totals are kept so far; the duplicate window and the periodic report come with
// the decoding diagnostics.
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
};
inline ShadowTotals SHADOW_STATS;

// A 04 38 message on a shadow context (`payload`: from its opcode on).
void count_shadow_frame(std::span<const std::uint8_t> payload);
// Whether that message parsed.
void count_shadow_result(bool decoded);
// One damage record a shadow store received.
void add_shadow_damage(std::uint64_t damage);

} // namespace qnvx::capture
