// sha256.h - the SHA-256 of some bytes, as text.
#pragma once

#include <string>
#include <string_view>

namespace qnvx::base {

// Lower-case hex of the SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

} // namespace qnvx::base
