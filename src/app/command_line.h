// command_line.h - what the process arguments ask of a run.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "web_host/bridge.h"

namespace qnvx::app {

struct RunOptions {
  std::uint16_t web_port = web_host::kDefaultWebPort; // --web-port N (0: any free port)
  std::optional<std::filesystem::path> token_file;    // --token-file PATH
  bool headless = false; // --headless: no native windows even where a display exists
};

// Printed after a fault of the command line.
inline constexpr std::string_view kUsage =
    "usage: dps_quenvar [--web-port N] [--token-file PATH] [--headless]\n"
    "       dps_quenvar --cleanup-hosts\n";

// Reads the arguments after the program's own path. An option it does not know, or a known
// one with a bad value, is an error. Arguments that are no options (no leading '-') are left
// alone, and so is whatever only begins like "--cleanup-hosts", in any letter case: the
// process entry takes that switch only as written, and anything else like it starts the
// program as usual.
std::expected<RunOptions, std::string> parse_command_line(std::span<const std::string_view> args);

} // namespace qnvx::app
