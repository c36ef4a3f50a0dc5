#include "capture/capture_health.h"

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "capture/running_capture.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

constexpr auto kCacheFor = 30s;
constexpr auto kFlowingFor = 60s;

} // namespace

Json health_object(const CaptureHealth& health) {
  Json object = {{"status", health_status_name(health.status)}, {"errorCode", nullptr}};
  if (health.code) object["errorCode"] = *health.code;
  return object;
}

Json read_capture_health(CaptureHealthCache& cache) {
  // The probe runs under the lock, so readers that come together wait for one probe.
  std::lock_guard lock(cache.mutex);
  const auto now = platform::clock().monotonic();
  if (!cache.health || now - cache.checked_at >= kCacheFor) {
    cache.health = capture_health();
    cache.checked_at = now;
  }
  return health_object(*cache.health);
}

void invalidate_capture_health(CaptureHealthCache& cache) {
  std::lock_guard lock(cache.mutex);
  cache.health.reset();
}

Json read_capture_health() {
  if (const auto cache = running<CaptureHealthCache>()) return read_capture_health(*cache);
  return health_object(capture_health());
}

void invalidate_capture_health() {
  if (const auto cache = running<CaptureHealthCache>()) invalidate_capture_health(*cache);
}

Json suppress_degraded(DegradedSuppression& suppression, Json health,
                       std::optional<std::uint64_t> records) {
  const std::string status =
      health["status"].is_string() ? health["status"].get<std::string>() : "ok";
  if (status.empty() || status == "ok" || status == "file_missing" || !records) return health;
  bool flowing = false;
  {
    std::lock_guard lock(suppression.mutex);
    const auto now = platform::clock().monotonic();
    if (!suppression.sampled) {
      suppression.sampled = true;
      suppression.last_count = *records;
    } else if (*records != suppression.last_count) {
      suppression.last_count = *records;
      suppression.changed_at = now;
    }
    flowing = suppression.changed_at && now - *suppression.changed_at < kFlowingFor;
  }
  if (!flowing) return health;
  if (base::DEBUG_MODE) {
    const auto& code = health["errorCode"];
    base::debug_log("[METER] capture_health degraded (status={} code={}) but packets still "
                    "flowing -> suppressed",
                    status,
                    base::debug_form(code.is_number_unsigned()
                                         ? std::optional(code.get<std::uint32_t>())
                                         : std::nullopt));
  }
  return {{"status", "ok"}, {"errorCode", nullptr}, {"suppressed", true}};
}

} // namespace qnvx::capture
