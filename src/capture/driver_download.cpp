#include "capture/driver_download.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "base/debug_log.h"
#include "base/sha256.h"
#include "platform/files.h"
#include "platform/https_download.h"

namespace qnvx::capture {
namespace {

constexpr std::chrono::seconds kTimeout{30};

std::mutex settings_mutex;
DriverDownloadSettings& stored_settings() {
  static DriverDownloadSettings settings;
  return settings;
}

bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char ch) {
           return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
         });
}

std::string lower(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// Fetches and checks one host's file; the body when it may be installed.
std::expected<std::string, std::string> fetch_driver(const std::string& address,
                                                     const DriverDownloadSettings& settings) {
  auto body = platform::https_download(address, {kMaxDriverBytes, kTimeout, settings.ca_file});
  if (!body)
    return std::unexpected(
        (body.error().reading_body ? "download read failed: " : "download failed: ") +
        body.error().text);
  if (body->size() < kMinDriverBytes)
    return std::unexpected("downloaded file too small (" + std::to_string(body->size()) +
                           " bytes < 10000), aborted");
  if (const std::string hash = base::sha256_hex(*body); hash != lower(settings.sha256))
    return std::unexpected("downloaded file does not match the pinned SHA-256 (got " + hash +
                           "), refused");
  return std::move(*body);
}

} // namespace

void set_driver_download_settings(DriverDownloadSettings settings) {
  std::lock_guard lock(settings_mutex);
  stored_settings() = std::move(settings);
}

DriverDownloadSettings driver_download_settings() {
  std::lock_guard lock(settings_mutex);
  return stored_settings();
}

Status download_driver_file(const std::filesystem::path& target) {
  const DriverDownloadSettings settings = driver_download_settings();
  if (settings.hosts.empty() || !is_sha256_hex(settings.sha256))
    return fail("driver download is not configured: set the download hosts and the driver "
                "file's SHA-256 (64 hex digits)");
  std::string notes;
  for (std::size_t i = 0; i < settings.hosts.size(); ++i) {
    const std::string address = settings.hosts[i] + std::string(kDriverDownloadPath);
    auto body = fetch_driver(address, settings);
    if (!body) {
      if (base::DEBUG_MODE)
        base::debug_log("[CAPTURE] repair: driver download attempt {} {} -> err: {}", i + 1,
                        address, body.error());
      notes += (notes.empty() ? "" : " | ") + address + ": " + body.error();
      continue;
    }
    if (base::DEBUG_MODE)
      base::debug_log("[CAPTURE] repair: driver download attempt {} {} -> ok ({} bytes)", i + 1,
                      address, body->size());
    if (auto written = platform::write_file_atomic(target, *body); !written)
      return fail("write driver failed: " + written.error());
    std::error_code ec;
    if (!std::filesystem::exists(target, ec))
      return fail("driver file was removed immediately after write (antivirus). Add app folder "
                  "to antivirus whitelist and retry");
    if (base::DEBUG_MODE) base::debug_log_str("[CAPTURE] WinDivert64.sys downloaded");
    return {};
  }
  const std::string message =
      "download failed on all " + std::to_string(settings.hosts.size()) + " sources: " + notes;
  if (base::DEBUG_MODE) base::debug_log("[CAPTURE] repair: {}", message);
  return fail(message);
}

} // namespace qnvx::capture
