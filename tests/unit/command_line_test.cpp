#include <gtest/gtest.h>

#include "app/command_line.h"

namespace qnvx::app {
namespace {

TEST(CommandLine, ReadsItsOptionsAndRefusesOthers) {
  struct Case {
    std::vector<std::string_view> args;
    std::uint16_t port;
    std::optional<std::string> token_file;
    const char* error;
    bool headless = false;
  };
  const Case cases[] = {
      {{}, web_host::kDefaultWebPort, std::nullopt, nullptr},
      {{"--web-port", "0"}, 0, std::nullopt, nullptr},
      {{"--web-port", "65535", "--token-file", "/t/x.json"}, 65535, "/t/x.json", nullptr},
      {{"--Cleanup-hosts", "--cleanup-hostsX", "extra"},
       web_host::kDefaultWebPort,
       std::nullopt,
       nullptr},
      {{"--web-prot", "5000"}, 0, std::nullopt, "unknown option '--web-prot'"},
      {{"--web-port=5000"}, 0, std::nullopt, "unknown option '--web-port=5000'"},
      {{"--headless", "-h"}, 0, std::nullopt, "unknown option '-h'"},
      {{"--web-port", "65536"},
       0,
       std::nullopt,
       "--web-port needs a port number from 0 to 65535, not '65536'"},
      {{"--web-port", "80x"},
       0,
       std::nullopt,
       "--web-port needs a port number from 0 to 65535, not '80x'"},
      {{"--web-port", "-1"},
       0,
       std::nullopt,
       "--web-port needs a port number from 0 to 65535, not '-1'"},
      {{"--token-file"}, 0, std::nullopt, "--token-file needs a value"},
      {{"--headless", "--web-port", "0"}, 0, std::nullopt, nullptr, true},
      {{"--Headless"}, 0, std::nullopt, "unknown option '--Headless'"},
  };
  for (const auto& c : cases) {
    auto options = parse_command_line(c.args);
    if (c.error) {
      ASSERT_FALSE(options);
      EXPECT_EQ(options.error(), c.error);
      continue;
    }
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->web_port, c.port);
    EXPECT_EQ(options->token_file, c.token_file);
    EXPECT_EQ(options->headless, c.headless);
  }
}

} // namespace
} // namespace qnvx::app
