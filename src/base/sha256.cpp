#include "base/sha256.h"

#include "platform/sha256.h"

namespace qnvx::base {

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : platform::sha256(bytes)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

} // namespace qnvx::base
