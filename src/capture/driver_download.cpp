#include "capture/driver_download.h"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>
#include <openssl/evp.h>

#include "base/debug_log.h"
#include "platform/files.h"

namespace qnvx::capture {
namespace {

constexpr long kTimeoutSeconds = 30;

std::mutex settings_mutex;
DriverDownloadSettings& stored_settings() {
  static DriverDownloadSettings settings;
  return settings;
}

// Why one GET failed: before the body arrived, or while it was read.
struct FetchFailure {
  bool reading_body = false;
  std::string text;
};

struct Transfer {
  std::string body;
  bool body_started = false;
  bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  transfer->body_started = true;
  if (transfer->body.size() + n > kMaxDriverBytes) {
    transfer->too_large = true;
    return 0; // ends the transfer with a write error
  }
  transfer->body.append(data, n);
  return n;
}

std::expected<std::string, FetchFailure>
https_get(const std::string& url, const std::optional<std::filesystem::path>& ca_file) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(FetchFailure{false, "cannot start an HTTPS request"});
  Transfer transfer;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file->c_str());
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return std::move(transfer.body);
  std::string text = transfer.too_large
                         ? "body larger than " + std::to_string(kMaxDriverBytes) + " bytes"
                     : *error ? std::string(error)
                              : std::string(curl_easy_strerror(rc));
  return std::unexpected(FetchFailure{transfer.body_started, std::move(text)});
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
  auto body = https_get(address, settings.ca_file);
  if (!body)
    return std::unexpected(
        (body.error().reading_body ? "download read failed: " : "download failed: ") +
        body.error().text);
  if (body->size() < kMinDriverBytes)
    return std::unexpected("downloaded file too small (" + std::to_string(body->size()) +
                           " bytes < 10000), aborted");
  if (const std::string hash = sha256_hex(*body); hash != lower(settings.sha256))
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

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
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
