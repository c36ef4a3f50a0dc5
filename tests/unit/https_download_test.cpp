#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "https_server.h"
#include "platform/https_download.h"
#include "temp_dir.h"

namespace qnvx::platform {
namespace {

using namespace std::chrono_literals;

class HttpsDownloadTest : public ::testing::Test {
protected:
  testing::TempDir dir;
  std::filesystem::path ca = dir / "ca.pem";
  testing::HttpsServer server{{{"/file", std::string(1000, 'F')}}, ca};

  HttpsDownloadLimits limits(std::size_t max_bytes) { return {max_bytes, 10s, ca}; }
};

TEST_F(HttpsDownloadTest, ABodyUpToTheLimitArrivesWhole) {
  auto body = https_download(server.base() + "/file", limits(1000));
  ASSERT_TRUE(body) << body.error().text;
  EXPECT_EQ(*body, std::string(1000, 'F'));
}

TEST_F(HttpsDownloadTest, ABodyAboveTheLimitFailsWhileItIsRead) {
  auto body = https_download(server.base() + "/file", limits(999));
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().reading_body);
  EXPECT_EQ(body.error().text, "body larger than 999 bytes");
}

TEST_F(HttpsDownloadTest, AnErrorStatusFailsBeforeTheBody) {
  auto body = https_download(server.base() + "/missing", limits(1000));
  ASSERT_FALSE(body);
  EXPECT_FALSE(body.error().reading_body);
  EXPECT_EQ(body.error().text, "The requested URL returned error: 404");
}

TEST_F(HttpsDownloadTest, OnlyHttpsIsFollowed) {
  std::string plain = server.base();
  plain.replace(0, 5, "http");
  auto body = https_download(plain + "/file", limits(1000));
  ASSERT_FALSE(body);
  EXPECT_FALSE(body.error().reading_body);
  EXPECT_NE(body.error().text.find("Protocol \"http\""), std::string::npos) << body.error().text;
}

} // namespace
} // namespace qnvx::platform
