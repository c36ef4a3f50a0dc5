#include <memory>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "platform/https_download.h"

namespace qnvx::platform {
namespace {

struct Transfer {
  std::size_t max_bytes = 0;
  std::string body;
  bool body_started = false;
  bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  transfer->body_started = true;
  if (transfer->body.size() + n > transfer->max_bytes) {
    transfer->too_large = true;
    return 0; // ends the transfer with a write error
  }
  transfer->body.append(data, n);
  return n;
}

} // namespace

std::expected<std::string, HttpsDownloadFailure> https_download(const std::string& url,
                                                                const HttpsDownloadLimits& limits) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(HttpsDownloadFailure{false, "cannot start an HTTPS request"});
  Transfer transfer;
  transfer.max_bytes = limits.max_bytes;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.timeout.count()));
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (limits.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, limits.ca_file->c_str());
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return std::move(transfer.body);
  std::string text = transfer.too_large
                         ? "body larger than " + std::to_string(limits.max_bytes) + " bytes"
                     : *error ? std::string(error)
                              : std::string(curl_easy_strerror(rc));
  return std::unexpected(HttpsDownloadFailure{transfer.body_started, std::move(text)});
}

} // namespace qnvx::platform
