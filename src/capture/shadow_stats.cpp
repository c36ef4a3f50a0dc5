#include "capture/shadow_stats.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "base/debug_log.h"
#include "capture/payload_hash.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kDuplicateWindow = 1s;
constexpr std::size_t kMaxFingerprints = 4096;
constexpr std::chrono::nanoseconds kReportEvery = 30s;

using Fingerprint = std::pair<std::size_t, std::uint64_t>; // payload length, FNV-1a hash

struct Seen {
  std::chrono::nanoseconds at;
  Fingerprint fingerprint;
};

// Created on first use, with both instants then.
struct ShadowWindow {
  std::mutex mutex;
  std::deque<Seen> recent; // oldest first
  std::map<Fingerprint, std::uint32_t> counts;
  std::chrono::nanoseconds created = platform::clock().monotonic();
  std::chrono::nanoseconds last_report = created;
};

ShadowWindow& shadow_window() {
  static ShadowWindow window;
  return window;
}

// With the window's mutex held.
void forget_oldest(ShadowWindow& w) {
  auto it = w.counts.find(w.recent.front().fingerprint);
  if (--it->second == 0) w.counts.erase(it);
  w.recent.pop_front();
}

double per_frame(std::uint64_t n, std::uint64_t frames) {
  return frames == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(frames);
}

} // namespace

void count_shadow_frame(std::span<const std::uint8_t> payload) {
  const Fingerprint fingerprint{payload.size(), fnv1a_64(payload)};
  ShadowWindow& w = shadow_window();
  std::lock_guard lock(w.mutex);
  const auto now = platform::clock().monotonic();
  const std::uint64_t frames = SHADOW_STATS.frames.fetch_add(1) + 1;
  while (!w.recent.empty() &&
         (now - w.recent.front().at > kDuplicateWindow || w.recent.size() >= kMaxFingerprints))
    forget_oldest(w);
  std::uint32_t& count = w.counts[fingerprint];
  if (count > 0) SHADOW_STATS.dup_hits.fetch_add(1);
  ++count;
  w.recent.push_back({now, fingerprint});
  if (now - w.last_report < kReportEvery) return;
  w.last_report = now;
  if (!base::DEBUG_MODE) return;
  const std::uint64_t dups = SHADOW_STATS.dup_hits.load(), records = SHADOW_STATS.records.load();
  base::debug_log("[METER-SHADOW] up={} frames={} ok_frames={} records={} dmg={} dup_hits={} "
                  "dup_rate={:.3f} ratio={:.3f}",
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - w.created).count(),
                  frames, SHADOW_STATS.ok_frames.load(), records, SHADOW_STATS.damage.load(), dups,
                  per_frame(dups, frames), per_frame(records, frames));
}

void count_shadow_result(bool decoded) {
  if (decoded) SHADOW_STATS.ok_frames.fetch_add(1);
}

void add_shadow_damage(std::uint64_t damage) {
  std::lock_guard lock(shadow_window().mutex);
  SHADOW_STATS.records.fetch_add(1);
  const std::uint64_t sum = SHADOW_STATS.damage.load();
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - sum;
  SHADOW_STATS.damage.store(sum + std::min(damage, room));
}

} // namespace qnvx::capture
