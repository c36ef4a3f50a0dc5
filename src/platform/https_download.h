// https_download.h - one HTTPS GET of a URL into memory.
//
// Only https is followed; TLS is verified against the system's roots, or against `ca_file`
// when set. An HTTP error status fails the request, and so does a body longer than
// `max_bytes`. `timeout` bounds the whole request. Linux has libcurl here (its global state
// set up on the first call), Windows WinHTTP.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qnvx::platform {

struct HttpsDownloadLimits {
  std::size_t max_bytes = 0;
  std::chrono::seconds timeout{0};
  // Trusted roots in PEM form instead of the system's.
  std::optional<std::filesystem::path> ca_file;
};

// Why one GET failed: before the body arrived, or while it was read.
struct HttpsDownloadFailure {
  bool reading_body = false;
  std::string text;
};

// The body of the answer.
std::expected<std::string, HttpsDownloadFailure> https_download(const std::string& url,
                                                                const HttpsDownloadLimits& limits);

} // namespace qnvx::platform
