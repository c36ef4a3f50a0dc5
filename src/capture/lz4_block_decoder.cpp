// The LZ4 block decoder of the builds without liblz4 (Windows), with liblz4's own limits: a
// block ends with literals, its last five bytes of room are literals, and a match reaches
// back only into what was produced.

#include <algorithm>
#include <limits>

#include "capture/lz4_block.h"

namespace qnvx::capture::lz4 {
namespace {

constexpr std::size_t kMinMatch = 4;
constexpr std::size_t kLastLiterals = 5; // the room's last bytes no match may fill
constexpr std::size_t kMatchLimit = 12;  // literals ending this near the room's end end it
constexpr std::size_t kShortestTail = 2 + 1 + kLastLiterals;

// Adds the bytes of a length that goes on past its 4-bit field: each 255 adds and goes on.
bool read_length(std::span<const std::uint8_t> block, std::size_t& at, std::size_t& length) {
  for (;;) {
    if (at >= block.size()) return false;
    const std::uint8_t more = block[at++];
    length += more;
    if (more != 255) return true;
  }
}

} // namespace

std::expected<PlainBytes, std::string> decompress(std::span<const std::uint8_t> block,
                                                  std::size_t max_plain) {
  constexpr auto kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (block.size() > kIntMax || max_plain > kIntMax)
    return std::unexpected("LZ4 block or plain size beyond 2 GiB");
  const auto malformed = [] { return std::unexpected(std::string("malformed LZ4 block")); };
  // Filled by the decoder, so left uninitialised.
  PlainBytes out{std::make_unique_for_overwrite<std::uint8_t[]>(max_plain), 0};
  std::uint8_t* plain = out.data.get();
  std::size_t in = 0, produced = 0;
  for (;;) {
    if (in >= block.size()) return malformed();
    const std::uint8_t token = block[in++];
    std::size_t literals = token >> 4;
    if (literals == 15 && !read_length(block, in, literals)) return malformed();
    if (literals > block.size() - in || literals > max_plain - produced) return malformed();
    const bool last = produced + literals + kMatchLimit > max_plain ||
                      in + literals + kShortestTail > block.size();
    std::copy_n(block.data() + in, literals, plain + produced);
    in += literals;
    produced += literals;
    if (last) {
      if (in != block.size()) return malformed();
      break;
    }
    const std::size_t offset = block[in] | (std::size_t{block[in + 1]} << 8);
    in += 2;
    if (offset == 0 || offset > produced) return malformed();
    std::size_t match = token & 15;
    if (match == 15 && !read_length(block, in, match)) return malformed();
    match += kMinMatch;
    if (produced + match + kLastLiterals > max_plain) return malformed();
    // Byte by byte: a match may overlap the bytes it produces.
    for (std::size_t i = 0; i < match; ++i, ++produced)
      plain[produced] = plain[produced - offset];
  }
  out.size = produced;
  return out;
}

} // namespace qnvx::capture::lz4
