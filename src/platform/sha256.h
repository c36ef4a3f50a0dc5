// sha256.h - the SHA-256 digest, from the system's cryptography (OpenSSL on Linux, BCrypt on
// Windows).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qnvx::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

} // namespace qnvx::platform
