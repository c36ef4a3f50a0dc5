// capture_driver.h - opening the capture driver, explaining why it would not open, and
// keeping it usable: the health probe, the rebuild of its service and the repair that
// downloads a missing driver file.
//
// The driver file "WinDivert64.sys" lies beside the executable and is loaded through the
// kernel-driver service "WinDivert" (platform::driver_service()). Where capture needs no
// driver (libpcap on Linux) the file checks are skipped and a rebuild answers that it is
// not applicable. These calls run on the calling thread and open only their own probe
// handles, so they may run while a capture holds its handle.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/packet_source.h"
#include "platform/status.h"

namespace qnvx::capture {

// The machine's own loopback traffic is never the game's, and the pages' bridge talks over it
// all the time: the kernel leaves it out, so that it wakes no one.
inline constexpr std::string_view kCaptureFilter =
    "tcp and ip and not (src net 127.0.0.0/8 and dst net 127.0.0.0/8)";
inline constexpr std::string_view kDriverFileName = "WinDivert64.sys";
inline constexpr std::string_view kDriverServiceName = "WinDivert";

using SharedHandle = std::shared_ptr<platform::CaptureHandle>;

// A sniffing handle on kCaptureFilter, its queue length set to 16,384 (the outcome of that
// setting does not matter).
std::expected<SharedHandle, platform::DriverError> open_divert_handle();

// The user-facing explanation of an open error.
std::string describe_open_error(const platform::DriverError& error);

// A duration of whole seconds in its debug form: "3s".
std::string seconds_debug_form(std::chrono::nanoseconds duration);

// The executable's folder joined with the driver file name; none when the executable's path
// or its folder is unknown.
std::optional<std::filesystem::path> driver_file_path();
bool driver_file_exists();

enum class HealthStatus { ok, file_missing, fixable, blocked };
std::string_view health_status_name(HealthStatus status);

struct CaptureHealth {
  HealthStatus status = HealthStatus::ok;
  std::optional<std::uint32_t> code; // the Windows error code of the failed open
  bool operator==(const CaptureHealth&) const = default;
};

// Whether the driver opens now: ok; file_missing (code 2) without trying to open; fixable
// for codes 2, 3, 577 and 1058; blocked for any other failure.
CaptureHealth capture_health();

// Deletes the driver service (unless QNVX_KEEP_SVC is set) and registers and starts it anew.
Status rebuild_driver_service();

// Downloads a missing driver file, then opens the driver, rebuilding its service when that
// fails. Gives the reason when the driver still does not open. Repairs run one at a time; one
// that waited finds the file the other downloaded.
Status repair_capture_driver();

} // namespace qnvx::capture
