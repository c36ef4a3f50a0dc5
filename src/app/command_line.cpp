#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qnvx::app {
namespace {

bool begins_like_cleanup_hosts(std::string_view arg) {
  constexpr std::string_view kSwitch = "--cleanup-hosts";
  return arg.size() >= kSwitch.size() &&
         std::ranges::equal(arg.substr(0, kSwitch.size()), kSwitch, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

} // namespace

std::expected<RunOptions, std::string> parse_command_line(std::span<const std::string_view> args) {
  RunOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--headless") {
      options.headless = true;
      continue;
    }
    if (arg != "--web-port" && arg != "--token-file") {
      if (arg.starts_with('-') && !begins_like_cleanup_hosts(arg))
        return std::unexpected("unknown option '" + std::string(arg) + "'");
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected(std::string(arg) + " needs a value");
    const std::string_view value = args[++i];
    if (arg == "--token-file") {
      options.token_file = std::filesystem::path(value);
      continue;
    }
    unsigned port = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (ec != std::errc() || end != value.data() + value.size() || port > 65535)
      return std::unexpected("--web-port needs a port number from 0 to 65535, not '" +
                             std::string(value) + "'");
    options.web_port = static_cast<std::uint16_t>(port);
  }
  return options;
}

} // namespace qnvx::app
