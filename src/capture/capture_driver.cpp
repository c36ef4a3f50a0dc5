#include "capture/capture_driver.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/json_tree.h"
#include "capture/driver_download.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using platform::DriverError;
namespace win_error = platform::win_error;

constexpr std::uint32_t kQueueLength = 16'384;
constexpr auto kStopToDelete = std::chrono::milliseconds(300);

struct Explanation {
  std::uint32_t code;
  std::string_view text;
};
constexpr std::string_view kCouldNotOpen = "WinDivert could not be opened";
constexpr Explanation kExplanations[] = {
    {2, "WinDivert64.sys was not found"},
    {3, "the WinDivert driver service points to a missing path"},
    {5, "administrator privileges are required"},
    {577, "the WinDivert driver signature is invalid"},
    {654, "an incompatible WinDivert driver is still loaded"},
    {1058, "the WinDivert driver service is disabled"},
    {1275, "the WinDivert driver was blocked by Windows or security software"},
    {1450, "the system has insufficient resources to load the driver"},
    {1753, "the Windows Base Filtering Engine service is unavailable"},
};

bool is_code(const DriverError& error, std::initializer_list<std::uint32_t> codes) {
  return error.code && std::ranges::find(codes, *error.code) != codes.end();
}

bool keep_service() {
  auto value = platform::env().get("QNVX_KEEP_SVC");
  return value && base::json_form::valid_utf8(*value);
}

constexpr std::string_view kRebuildNotApplicable =
    "driver service rebuild is not applicable on this platform (capture needs no driver "
    "service here)";

// One probe: whether the driver opens now (the probe handle closes at once).
std::expected<void, DriverError> probe_driver() {
  return platform::packet_source().probe(std::string(kCaptureFilter));
}

} // namespace

std::expected<SharedHandle, DriverError> open_divert_handle() {
  auto handle = platform::packet_source().open(std::string(kCaptureFilter));
  if (!handle) return std::unexpected(handle.error());
  (void)(*handle)->set_param(platform::CaptureParam::queue_length, kQueueLength);
  return SharedHandle(std::move(*handle));
}

std::string describe_open_error(const DriverError& error) {
  if (!error.code) return fmt::format("{}: {}", kCouldNotOpen, error.text);
  std::string_view explanation = kCouldNotOpen;
  for (const auto& e : kExplanations)
    if (e.code == *error.code) explanation = e.text;
  return fmt::format("{} (Windows error {}: {})", explanation, *error.code,
                     platform::os_error_form(error));
}

std::string seconds_debug_form(std::chrono::nanoseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + "s";
}

std::optional<std::filesystem::path> driver_file_path() {
  const auto exe = platform::paths().executable_path();
  if (exe.empty() || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path() / kDriverFileName;
}

bool driver_file_exists() {
  const auto path = driver_file_path();
  std::error_code ec;
  return path && std::filesystem::exists(*path, ec) && !ec;
}

std::string_view health_status_name(HealthStatus status) {
  constexpr std::string_view kNames[] = {"ok", "file_missing", "fixable", "blocked"};
  return kNames[static_cast<int>(status)];
}

CaptureHealth capture_health() {
  if (platform::driver_service().applicable() && !driver_file_exists()) {
    if (base::DEBUG_MODE)
      base::debug_log_str("[CAPTURE] health: file_missing (WinDivert64.sys not beside exe)");
    return {HealthStatus::file_missing, win_error::file_not_found};
  }
  auto probe = probe_driver();
  if (probe) return {HealthStatus::ok, std::nullopt};
  const DriverError& error = probe.error();
  if (base::DEBUG_MODE)
    base::debug_log("[CAPTURE] health: open failed, error {} ({})", base::debug_form(error.code),
                    describe_open_error(error));
  const bool fixable = is_code(error, {win_error::file_not_found, win_error::path_not_found,
                                       win_error::invalid_image_hash, win_error::service_disabled});
  return {fixable ? HealthStatus::fixable : HealthStatus::blocked, error.code};
}

Status rebuild_driver_service() {
  auto& service = platform::driver_service();
  if (!service.applicable()) return fail(std::string(kRebuildNotApplicable));
  const auto path = driver_file_path();
  if (!path) return fail("cannot resolve driver path");
  auto manager = service.open_manager();
  if (!manager) return fail("OpenSCManager failed (admin required)");
  if (!keep_service()) {
    if (auto existing = manager->open(kDriverServiceName)) {
      existing->stop();
      platform::clock().sleep_for(kStopToDelete);
      existing->remove(); // "marked for deletion" is fine: the create below tells
    }
  }
  auto created = manager->create_kernel_driver(kDriverServiceName, kDriverServiceName, *path);
  if (!created) return fail("CreateService failed (driver file may be blocked)");
  created->start();
  return {};
}

Status repair_capture_driver() {
  // The page's repair runs on the task pool and the supervisor repairs on its own thread:
  // two at once would write one temporary driver file and rebuild one service together.
  static std::mutex repair_mutex;
  std::lock_guard lock(repair_mutex);
  if (platform::driver_service().applicable() && !driver_file_exists()) {
    const auto path = driver_file_path();
    if (!path) return fail("cannot resolve driver path");
    if (auto downloaded = download_driver_file(*path); !downloaded) return downloaded;
  }
  auto first = probe_driver();
  if (first) return {};
  const DriverError& error = first.error();
  if (is_code(error, {win_error::file_not_found, win_error::path_not_found,
                      win_error::service_disabled})) {
    if (base::DEBUG_MODE)
      base::debug_log("[CAPTURE] repair: rebuilding driver service (probe error {})",
                      base::debug_form(error.code));
    if (auto rebuilt = rebuild_driver_service(); !rebuilt) return rebuilt;
    if (probe_driver()) return {};
    return fail("service rebuilt but driver still fails to open");
  }
  if (base::DEBUG_MODE)
    base::debug_log("[CAPTURE] repair: best-effort rebuild for error {}",
                    base::debug_form(error.code));
  if (rebuild_driver_service() && probe_driver()) return {};
  return fail(describe_open_error(error));
}

} // namespace qnvx::capture
