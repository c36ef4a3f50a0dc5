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

// Reads the arguments after the program's own path. Arguments it does not know are left to
// the parts of the program that look for them; a known option with a bad value is an error.
std::expected<RunOptions, std::string> parse_command_line(std::span<const std::string_view> args);

} // namespace qnvx::app
