// files.h - files that hold secrets of this user.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "platform/status.h"

namespace qnvx::platform {

// Writes `bytes` to `path` with access for this user alone (mode 0600), never following a
// link at `path`; replaces the file's contents when it exists.
Status write_private_file(const std::filesystem::path& path, std::string_view bytes);

// Fills `out` with bytes from the system's cryptographic random source.
Status random_bytes(std::span<unsigned char> out);

} // namespace qnvx::platform
