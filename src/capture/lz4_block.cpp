#include "capture/lz4_block.h"

#include <limits>

#include <lz4.h>

namespace qnvx::capture::lz4 {

std::expected<PlainBytes, std::string> decompress(std::span<const std::uint8_t> block,
                                                  std::size_t max_plain) {
  constexpr auto kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (block.size() > kIntMax || max_plain > kIntMax)
    return std::unexpected("LZ4 block or plain size beyond 2 GiB");
  // Filled by the decoder, so left uninitialised.
  PlainBytes out{std::make_unique_for_overwrite<std::uint8_t[]>(max_plain), 0};
  const int produced = LZ4_decompress_safe(
      reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data.get()),
      static_cast<int>(block.size()), static_cast<int>(max_plain));
  if (produced < 0) return std::unexpected("malformed LZ4 block");
  out.size = static_cast<std::size_t>(produced);
  return out;
}

} // namespace qnvx::capture::lz4
