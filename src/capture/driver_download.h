// driver_download.h - fetching a missing driver file from the product's download hosts.
//
// The hosts and the SHA-256 of the one driver file that may be installed are settings with
// no built-in value: until both are set, the download answers that it is not configured.
// Each host is tried in turn with one HTTPS GET of "{host}/static/WinDivert64.sys" (TLS
// verified against the system's roots, or against `ca_file` when set; 30 s for the whole
// request). A body below 10,000 bytes, or one whose hash differs from the pinned one, is
// refused and the next host is tried. The accepted file is written to a temporary file
// beside the target and moved into place, so the target never holds an unverified file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace qnvx::capture {

struct DriverDownloadSettings {
  // Base addresses, such as "https://downloads.example.org"; no default.
  std::vector<std::string> hosts;
  // The accepted file's SHA-256 as 64 hex digits; no default.
  std::string sha256;
  // Trusted roots in PEM form instead of the system's.
  std::optional<std::filesystem::path> ca_file;
};

inline constexpr std::string_view kDriverDownloadPath = "/static/WinDivert64.sys";
inline constexpr std::size_t kMinDriverBytes = 10'000;
// A driver file is a few hundred KiB; a larger body is not one.
inline constexpr std::size_t kMaxDriverBytes = 16u << 20;

void set_driver_download_settings(DriverDownloadSettings settings);
DriverDownloadSettings driver_download_settings();

// Downloads the driver file to `target`, trying each host in order.
Status download_driver_file(const std::filesystem::path& target);

} // namespace qnvx::capture
