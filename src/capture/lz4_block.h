// lz4_block.h - decompression of one LZ4 block (the LZ4 block format, through liblz4).
//
// The caller knows the largest plain size the block may have, and the buffer is sized by
// it before anything is decoded; the result holds the bytes actually produced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace qnvx::capture::lz4 {

struct PlainBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

// Decompresses `block` into at most `max_plain` bytes. Fails for a malformed block, one that
// would produce more, and sizes beyond what liblz4 takes (2 GiB).
std::expected<PlainBytes, std::string> decompress(std::span<const std::uint8_t> block,
                                                  std::size_t max_plain);

} // namespace qnvx::capture::lz4
