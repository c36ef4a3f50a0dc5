// The Windows build has no HTTPS client yet (WinHTTP comes behind the same call): every
// download fails and says so.

#include "base/https_download.h"

namespace qnvx::base {

std::expected<std::string, HttpsDownloadFailure> https_download(const std::string&,
                                                                const HttpsDownloadLimits&) {
  return std::unexpected(
      HttpsDownloadFailure{false, "HTTPS downloads are not in the Windows build yet"});
}

} // namespace qnvx::base
