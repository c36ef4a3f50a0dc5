#include "capture/payload_hash.h"

#include <array>
#include <bit>
#include <cstring>

namespace qnvx::capture {
namespace {

// SipHash-1-3's round counts as constants, so that its rounds are unrolled: every damage
// message is hashed.
struct Sip13 {
  static constexpr int compression = 1;
  static constexpr int finalization = 3;
};

// The state of one hash, fed in pieces: whole 8-byte blocks are compressed as they fill.
// `Rounds` is SipRounds or a type with the same members as constants.
template <class Rounds> class SipState {
public:
  SipState(std::uint64_t k0, std::uint64_t k1, Rounds rounds)
      : v_{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
           k1 ^ 0x7465646279746573ull},
        rounds_(rounds) {}

  // Whole blocks that start on a block's boundary are read as words; the bytes before them
  // one at a time.
  void write(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    for (; at < bytes.size() && length_ % 8 != 0; ++at)
      push(bytes[at]);
    for (; at + 8 <= bytes.size(); at += 8) {
      compress(word_at(bytes, at));
      length_ += 8;
    }
    // Fewer than eight bytes are left, and they start a block: they are its tail, read with
    // the bytes before them as the last eight and shifted down, when there are eight.
    const std::size_t left = bytes.size() - at;
    if (left > 0 && bytes.size() >= 8) {
      tail_ = word_at(bytes, bytes.size() - 8) >> (8 * (8 - left));
    } else {
      for (std::size_t i = 0; i < left; ++i)
        tail_ |= std::uint64_t{bytes[at + i]} << (8 * i);
    }
    length_ += left;
  }

  std::uint64_t finish() {
    compress(tail_ | (length_ & 0xFF) << 56);
    v_[2] ^= 0xFF;
    for (int i = 0; i < rounds_.finalization; ++i)
      round();
    return v_[0] ^ v_[1] ^ v_[2] ^ v_[3];
  }

private:
  // The little-endian word at `at`.
  static std::uint64_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint64_t m = 0;
    std::memcpy(&m, bytes.data() + at, sizeof m);
    if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
    return m;
  }

  void push(std::uint8_t b) {
    tail_ |= std::uint64_t{b} << (8 * (length_ % 8));
    if (++length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }

  void compress(std::uint64_t m) {
    v_[3] ^= m;
    for (int i = 0; i < rounds_.compression; ++i)
      round();
    v_[0] ^= m;
  }

  void round() {
    auto& [v0, v1, v2, v3] = v_;
    v0 += v1;
    v1 = std::rotl(v1, 13) ^ v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = std::rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = std::rotl(v1, 17) ^ v2;
    v2 = std::rotl(v2, 32);
  }

  std::array<std::uint64_t, 4> v_;
  Rounds rounds_;
  std::uint64_t tail_ = 0;   // the bytes of the block not yet full
  std::uint64_t length_ = 0; // bytes written
};

} // namespace

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes,
                      SipRounds rounds) {
  SipState<SipRounds> state(k0, k1, rounds);
  state.write(bytes);
  return state.finish();
}

std::uint64_t payload_hash(std::span<const std::uint8_t> payload) {
  std::uint64_t size = payload.size();
  if constexpr (std::endian::native == std::endian::big) size = __builtin_bswap64(size);
  std::array<std::uint8_t, 8> length;
  std::memcpy(length.data(), &size, sizeof size); // little-endian
  SipState<Sip13> state(0, 0, {});
  state.write(length);
  state.write(payload);
  return state.finish();
}

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 14'695'981'039'346'656'037ull;
  for (std::uint8_t b : bytes)
    hash = (hash ^ b) * 1'099'511'628'211ull;
  return hash;
}

} // namespace qnvx::capture
