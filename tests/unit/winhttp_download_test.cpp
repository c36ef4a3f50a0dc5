#include <gtest/gtest.h>

#include "platform/https_download.h"

namespace qnvx::platform {
namespace {

using namespace std::chrono_literals;

constexpr HttpsDownloadLimits kLimits{1000, 5s, std::nullopt};

TEST(WinHttpDownload, OnlyHttpsIsFollowed) {
  auto body = https_download("http://127.0.0.1:1/file", kLimits);
  ASSERT_FALSE(body);
  EXPECT_FALSE(body.error().reading_body);
  EXPECT_NE(body.error().text.find("Protocol \"http\""), std::string::npos) << body.error().text;
}

TEST(WinHttpDownload, RefusesWhatIsNoWebAddress) {
  auto body = https_download("no address at all", kLimits);
  ASSERT_FALSE(body);
  EXPECT_FALSE(body.error().reading_body);
  EXPECT_NE(body.error().text.find("no address at all"), std::string::npos) << body.error().text;
}

// The system's roots are all WinHTTP knows: a file of other roots would be ignored.
TEST(WinHttpDownload, RefusesAFileOfTrustedRootsRatherThanIgnoreIt) {
  HttpsDownloadLimits limits = kLimits;
  limits.ca_file = "ca.pem";
  auto body = https_download("https://127.0.0.1:1/file", limits);
  ASSERT_FALSE(body);
  EXPECT_NE(body.error().text.find("trusted roots"), std::string::npos) << body.error().text;
}

// Nothing listens on loopback port 1.
TEST(WinHttpDownload, AHostThatDoesNotAnswerFailsBeforeTheBodyWithTheSystemsReason) {
  auto body = https_download("https://127.0.0.1:1/file", kLimits);
  ASSERT_FALSE(body);
  EXPECT_FALSE(body.error().reading_body);
  EXPECT_NE(body.error().text.find("(os error 120"), std::string::npos) << body.error().text;
}

} // namespace
} // namespace qnvx::platform
