#include "capture/shadow_stats.h"

#include <algorithm>
#include <limits>

#include "base/debug_log.h"
#include "capture/payload_hash.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kDuplicateWindow = 1s;
constexpr std::size_t kMaxFingerprints = 4096;
constexpr std::chrono::nanoseconds kReportEvery = 30s;

// With the mutex held: the window, whose instants start with its first use.
ShadowWindow& started_window(ShadowStats& stats) {
  ShadowWindow& w = stats.window;
  if (!w.created) {
    w.created = platform::clock().monotonic();
    w.last_report = *w.created;
  }
  return w;
}

// With the mutex held.
void forget_oldest(ShadowWindow& w) {
  auto it = w.counts.find(w.recent.front().fingerprint);
  if (--it->second == 0) w.counts.erase(it);
  w.recent.pop_front();
}

double per_frame(std::uint64_t n, std::uint64_t frames) {
  return frames == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(frames);
}

} // namespace

void count_shadow_frame(ShadowStats& stats, std::span<const std::uint8_t> payload) {
  const ShadowFingerprint fingerprint{payload.size(), fnv1a_64(payload)};
  ShadowTotals& totals = stats.totals;
  std::lock_guard lock(stats.mutex);
  ShadowWindow& w = started_window(stats);
  const auto now = platform::clock().monotonic();
  const std::uint64_t frames = totals.frames.fetch_add(1) + 1;
  while (!w.recent.empty() &&
         (now - w.recent.front().at > kDuplicateWindow || w.recent.size() >= kMaxFingerprints))
    forget_oldest(w);
  std::uint32_t& count = w.counts[fingerprint];
  if (count > 0) totals.dup_hits.fetch_add(1);
  ++count;
  w.recent.push_back({now, fingerprint});
  if (now - w.last_report < kReportEvery) return;
  w.last_report = now;
  if (!base::DEBUG_MODE) return;
  const std::uint64_t dups = totals.dup_hits.load(), records = totals.records.load();
  base::debug_log("[METER-SHADOW] up={} frames={} ok_frames={} records={} dmg={} dup_hits={} "
                  "dup_rate={:.3f} ratio={:.3f}",
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - *w.created).count(),
                  frames, totals.ok_frames.load(), records, totals.damage.load(), dups,
                  per_frame(dups, frames), per_frame(records, frames));
}

void count_shadow_result(ShadowStats& stats, bool decoded) {
  if (decoded) stats.totals.ok_frames.fetch_add(1);
}

void add_shadow_damage(ShadowStats& stats, std::uint64_t damage) {
  ShadowTotals& totals = stats.totals;
  std::lock_guard lock(stats.mutex);
  (void)started_window(stats);
  totals.records.fetch_add(1);
  const std::uint64_t sum = totals.damage.load();
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - sum;
  totals.damage.store(sum + std::min(damage, room));
}

} // namespace qnvx::capture
