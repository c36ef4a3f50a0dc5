#include "capture/shadow_stats.h"

#include <algorithm>
#include <limits>

namespace qnvx::capture {

void count_shadow_frame(std::span<const std::uint8_t>) {
  SHADOW_STATS.frames.fetch_add(1);
}

void count_shadow_result(bool decoded) {
  if (decoded) SHADOW_STATS.ok_frames.fetch_add(1);
}

void add_shadow_damage(std::uint64_t damage) {
  SHADOW_STATS.records.fetch_add(1);
  // Only the dispatch thread adds, so the load and the store cannot interleave with another.
  const std::uint64_t sum = SHADOW_STATS.damage.load();
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - sum;
  SHADOW_STATS.damage.store(sum + std::min(damage, room));
}

} // namespace qnvx::capture
