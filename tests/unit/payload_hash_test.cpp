#include <gtest/gtest.h>

#include "capture/payload_hash.h"
#include "game_stream.h"

namespace qnvx::capture {
namespace {

using testing::Bytes;

// The reference construction of the published vectors: key 00 01 .. 0F, message
// 00 01 .. (n - 1).
constexpr std::uint64_t kK0 = 0x0706050403020100, kK1 = 0x0F0E0D0C0B0A0908;

Bytes counting(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(i);
  return out;
}

TEST(SipHash, TwoFourMatchesThePublishedVectors) {
  const std::pair<std::size_t, std::uint64_t> vectors[] = {
      {0, 0x726fdb47dd0e0e31},  {1, 0x74f839c593dc67fd},  {2, 0x0d6c8009d9a94f5a},
      {3, 0x85676696d7fb7e2d},  {7, 0xab0200f58b01d137},  {8, 0x93f5f5799a932462},
      {9, 0x9e0082df0ba9e4b0},  {15, 0xa129ca6149be45e5}, {16, 0x3f2acc7f57c29bdb},
      {63, 0x958a324ceb064572},
  };
  for (auto [n, expected] : vectors)
    EXPECT_EQ(siphash(kK0, kK1, counting(n), {2, 4}), expected) << n << " bytes";
}

// SipHash-1-3 written out the plain way: the message padded into whole blocks up front, the
// rounds spelled out.
std::uint64_t plain_siphash13(std::uint64_t k0, std::uint64_t k1, const Bytes& message) {
  std::uint64_t v0 = 0x736f6d6570736575 ^ k0, v1 = 0x646f72616e646f6d ^ k1,
                v2 = 0x6c7967656e657261 ^ k0, v3 = 0x7465646279746573 ^ k1;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  };
  Bytes padded = message;
  padded.resize((message.size() / 8 + 1) * 8, 0);
  padded.back() = static_cast<std::uint8_t>(message.size());
  for (std::size_t at = 0; at < padded.size(); at += 8) {
    std::uint64_t m = 0;
    for (int i = 7; i >= 0; --i)
      m = m << 8 | padded[at + static_cast<std::size_t>(i)];
    v3 ^= m;
    round();
    v0 ^= m;
  }
  v2 ^= 0xFF;
  round(), round(), round();
  return v0 ^ v1 ^ v2 ^ v3;
}

TEST(SipHash, OneThreeAgreesWithAPlainImplementation) {
  for (std::size_t n = 0; n <= 64; ++n)
    EXPECT_EQ(siphash(kK0, kK1, counting(n), {1, 3}), plain_siphash13(kK0, kK1, counting(n))) << n;
}

TEST(PayloadHash, IsSipHash13WithZeroKeysOverTheLengthThenTheBytes) {
  std::vector<std::size_t> lengths{300};
  for (std::size_t n = 0; n <= 24; ++n) // every length of the tail, with and without blocks
    lengths.push_back(n);
  for (std::size_t n : lengths) {
    const Bytes payload = counting(n);
    Bytes prefixed(8, 0);
    for (int i = 0; i < 8; ++i)
      prefixed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    prefixed.insert(prefixed.end(), payload.begin(), payload.end());
    EXPECT_EQ(payload_hash(payload), plain_siphash13(0, 0, prefixed)) << n;
  }
  EXPECT_NE(payload_hash(Bytes{0x04, 0x38, 1}), payload_hash(Bytes{0x04, 0x38, 2}));
}

// The published FNV-1a 64-bit vectors.
TEST(Fnv1a64, MatchesThePublishedVectors) {
  auto of = [](std::string_view text) {
    return fnv1a_64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  EXPECT_EQ(of(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(of("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(of("foobar"), 0x85944171f73967e8ull);
}

} // namespace
} // namespace qnvx::capture
