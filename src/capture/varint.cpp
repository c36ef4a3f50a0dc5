#include "capture/varint.h"

namespace qnvx::capture {
namespace {

constexpr std::size_t kMaxVarintBytes = 5;

} // namespace

std::expected<Varint, VarintError> read_varint(std::span<const std::uint8_t> bytes,
                                               std::size_t pos) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
    if (pos + i >= bytes.size()) return std::unexpected(VarintError::need_more);
    const std::uint8_t b = bytes[pos + i];
    // The fifth group lands in bits 28-34; the bits past 31 are dropped, as a 32-bit
    // accumulator does.
    value |= std::uint32_t{b & 0x7Fu} << (7 * i);
    if (!(b & 0x80)) return Varint{value, i + 1};
  }
  return std::unexpected(VarintError::overlong);
}

} // namespace qnvx::capture
