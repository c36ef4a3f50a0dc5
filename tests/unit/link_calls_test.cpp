#include <gtest/gtest.h>

#include "fake_platform.h"
#include "web_host/link_calls.h"

namespace qnvx::web_host {
namespace {

// Boundaries: the two schemes in any case, "//" and a host required; every other scheme,
// relative and scheme-relative forms, spaces and control characters anywhere refused.
TEST(OpenableLink, OnlyAbsoluteHttpAndHttpsAddressesWithAHost) {
  const char* opened[] = {
      "https://quenvar.example/", "http://127.0.0.1:8080/page?q=1#top",
      "HTTPS://QUENVAR.EXAMPLE",  "https://user@quenvar.example:443/a",
      "https://[::1]/",           "https://例子.example/路径",
  };
  for (const char* address : opened) {
    SCOPED_TRACE(address);
    EXPECT_EQ(openable_link(address), std::string(address));
  }
  const char* refused[] = {
      "javascript:alert(1)",
      "JavaScript://alert(1)",
      "file:///etc/passwd",
      "data:text/html,<b>x</b>",
      "tqmacro://open",
      "ftp://quenvar.example/",
      "//quenvar.example/",
      "quenvar.example",
      "/index.html",
      "https:quenvar.example",
      "https://",
      "https:///path",
      "https://user@/",
      "https://:443/",
      "https://[::1/",
      " https://quenvar.example/",
      "https://quenvar.example/a b",
      "https://quenvar.example/\n",
      "https://quenvar.example/\x7f",
      "",
  };
  for (const char* address : refused) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(openable_link(address).has_value());
  }
}

TEST(LinkCall, OpensTheAddressOnlyWhenItMayBeOpenedAndGivesTheOpenersFailure) {
  testing::FakePlatform fake;
  const auto call = [](std::string address) {
    return run_link_call(PageCall{address, {}, "main", {}});
  };
  EXPECT_EQ(call("javascript:alert(1)").error(),
            "not opened: only absolute http: and https: addresses are opened");
  EXPECT_EQ(call("https://").error(), "not opened: the address names no host");
  EXPECT_TRUE(fake.link_opener.opened().empty());

  EXPECT_EQ(call("https://quenvar.example/"), Reply(Json()));
  fake.link_opener.fail_with("no browser");
  EXPECT_EQ(call("https://quenvar.example/b").error(), "no browser");
  EXPECT_EQ(fake.link_opener.opened(), std::vector<std::string>{"https://quenvar.example/"});
}

} // namespace
} // namespace qnvx::web_host
