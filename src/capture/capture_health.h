// capture_health.h - the capture health that the pages show, cached for 30 s, and its
// diagnosis form that hides a degraded status while combat data still arrives.
//
// The health object: {"status": "ok" | "file_missing" | "fixable" | "blocked",
// "errorCode": the Windows code or null}; a suppressed one adds "suppressed": true.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "capture/capture_driver.h"

namespace qnvx::capture {

using Json = nlohmann::ordered_json;

Json health_object(const CaptureHealth& health);

// CAPTURE_HEALTH: the last probe and when it ran. The capture session owns one and publishes
// it as the running capture's (running_capture.h).
struct CaptureHealthCache {
  std::mutex mutex;
  std::optional<CaptureHealth> health;
  std::chrono::nanoseconds checked_at{0}; // monotonic
};

// The cached probe (probing again when it is 30 s old or older); never fails.
Json read_capture_health(CaptureHealthCache& cache);
// Forgets the cached probe.
void invalidate_capture_health(CaptureHealthCache& cache);
// The same with the running capture's cache; while none is published, every read probes.
Json read_capture_health();
void invalidate_capture_health();

// Tracks whether the combat store's damage-records counter still moves.
struct DegradedSuppression {
  std::mutex mutex;
  bool sampled = false;
  std::uint64_t last_count = 0;
  std::optional<std::chrono::nanoseconds> changed_at; // monotonic
};

// `health` itself, or {"status": "ok", "errorCode": null, "suppressed": true} when it is
// degraded ("fixable" or "blocked") while the meter runs (`records` holds its counter) and
// the counter was last seen to change less than 60 s ago.
Json suppress_degraded(DegradedSuppression& suppression, Json health,
                       std::optional<std::uint64_t> records);

} // namespace qnvx::capture
