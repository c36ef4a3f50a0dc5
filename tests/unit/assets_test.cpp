#include <gtest/gtest.h>

#include "web_host/assets.h"

namespace qnvx::web_host {
namespace {

TEST(Assets, TheEmbeddedTreeIsSortedAndFindable) {
  auto table = web_assets();
  ASSERT_FALSE(table.empty());
  for (std::size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(table[i - 1].path, table[i].path);
  const Asset* bridge = find_asset(table, "js/bridge.js");
  ASSERT_NE(bridge, nullptr);
  EXPECT_NE(bridge->bytes.find("export function invoke"), std::string_view::npos);
  EXPECT_EQ(find_asset(table, "js/bridge.j"), nullptr);
  EXPECT_EQ(find_asset(table, "/js/bridge.js"), nullptr);
}

TEST(Assets, ContentTypesFollowTheExtension) {
  EXPECT_EQ(content_type("meter.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type("img/boss.png"), "image/png");
  EXPECT_EQ(content_type("sounds/crit.ogg"), "audio/ogg");
  EXPECT_EQ(content_type("data.bin"), "application/octet-stream");
}

} // namespace
} // namespace qnvx::web_host
