// payload_hash.h - SipHash over bytes, the hash that tells one damage message from
// another, and the 64-bit FNV-1a hash (standard offset basis and prime) of the shadow
// statistics' duplicate window.
//
// siphash is the reference algorithm with a 128-bit key (k0, k1: the key's first and last
// eight bytes, little-endian) and its two round counts; payload_hash is SipHash-1-3 with
// both keys 0 over the payload's length as a little-endian u64 followed by the payload,
// the common hashing of a byte sequence with its length in front.
#pragma once

#include <cstdint>
#include <span>

namespace qnvx::capture {

struct SipRounds {
  int compression = 1;  // rounds per 8-byte block
  int finalization = 3; // rounds at the end
};

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes,
                      SipRounds rounds);

std::uint64_t payload_hash(std::span<const std::uint8_t> payload);

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes);

} // namespace qnvx::capture
