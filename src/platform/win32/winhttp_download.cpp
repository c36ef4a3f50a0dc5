// One HTTPS GET through WinHTTP. Redirects are not followed, as with libcurl's defaults: the
// answer to the address asked is the answer. WinHTTP trusts the system's roots only, so a
// file of trusted roots of its own is refused rather than silently ignored.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include <windows.h>
#include <winhttp.h>

#include "platform/https_download.h"
#include "platform/packet_source.h"
#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

struct CloseInternet {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, CloseInternet>;

// WinHTTP's own errors (12001 and up) have their texts in its module.
std::string winhttp_error_text(DWORD code) {
  return os_error_form({code, win32_message(code, GetModuleHandleW(L"winhttp.dll"))});
}

std::unexpected<HttpsDownloadFailure> failure(bool reading_body, std::string text) {
  return std::unexpected(HttpsDownloadFailure{reading_body, std::move(text)});
}

std::unexpected<HttpsDownloadFailure> last_error(bool reading_body, const char* step) {
  return failure(reading_body, std::string(step) + ": " + winhttp_error_text(GetLastError()));
}

} // namespace

std::expected<std::string, HttpsDownloadFailure> https_download(const std::string& url,
                                                                const HttpsDownloadLimits& limits) {
  if (limits.ca_file)
    return failure(false, "a file of trusted roots is not supported on Windows: only the "
                          "system's roots are");
  const std::wstring address = wide_text(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts))
    return failure(false, "not a web address: " + url);
  if (parts.nScheme != INTERNET_SCHEME_HTTPS)
    return failure(false, "Protocol \"" + utf8_text({parts.lpszScheme, parts.dwSchemeLength}) +
                              "\" not supported");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  InternetHandle session(WinHttpOpen(L"dps_quenvar", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return last_error(false, "cannot start an HTTPS request");
  const int timeout_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(limits.timeout).count());
  WinHttpSetTimeouts(session.get(), timeout_ms, timeout_ms, timeout_ms, timeout_ms);
  InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_error(false, "cannot reach the host");
  InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            WINHTTP_FLAG_SECURE));
  if (!request) return last_error(false, "cannot make the request");
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                   sizeof no_redirects);
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0))
    return last_error(false, "the request failed");
  // Each wait for the server gets what is left of the whole request's time.
  auto bound_wait = [&] {
    if (limits.timeout.count() == 0) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    DWORD wait_ms = static_cast<DWORD>(std::max<std::int64_t>(left.count(), 1));
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait_ms, sizeof wait_ms);
  };
  bound_wait();
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return last_error(false, "no answer");
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX))
    return last_error(false, "an answer without a status");
  if (status >= 400)
    return failure(false, "The requested URL returned error: " + std::to_string(status));

  std::string body;
  for (;;) {
    DWORD available = 0;
    bound_wait();
    if (!WinHttpQueryDataAvailable(request.get(), &available))
      return last_error(true, "the body broke off");
    if (available == 0) return body;
    if (body.size() + available > limits.max_bytes)
      return failure(true, "body larger than " + std::to_string(limits.max_bytes) + " bytes");
    const std::size_t start = body.size();
    body.resize(start + available);
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), body.data() + start, available, &read))
      return last_error(true, "the body broke off");
    body.resize(start + read);
    // No time limit at all, as with libcurl, when it is zero.
    if (limits.timeout.count() > 0 && std::chrono::steady_clock::now() > deadline)
      return failure(true, "the download took longer than " +
                               std::to_string(limits.timeout.count()) + " s");
  }
}

} // namespace qnvx::platform
