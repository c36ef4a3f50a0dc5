#include <gtest/gtest.h>

#include "divert_batches.h"
#include "platform/win32/divert_batch.h"

namespace qnvx::platform {
namespace {

using namespace std::chrono_literals;
using testing::batch_of;
using testing::Bytes;
using testing::ipv6_packet;
using testing::tcp_packet;

// A 10 MHz counter that read 1,000 at the Unix time 1,700,000,000 s.
constexpr CounterEpoch kEpoch{1'000, 10'000'000, 1'700'000'000s};

Bytes first_bytes(Bytes packet, std::size_t count) {
  packet.resize(count);
  return packet;
}

// One address per packet, stamped 100 ns apart from the epoch's counter on.
std::vector<divert::Address> addresses(std::size_t count) {
  std::vector<divert::Address> list(count);
  for (std::size_t i = 0; i < count; ++i)
    list[i].timestamp = kEpoch.counter + static_cast<std::int64_t>(i + 1);
  return list;
}

std::chrono::nanoseconds stamp(int index) {
  return kEpoch.unix_time + std::chrono::nanoseconds(100 * (index + 1));
}

TEST(DivertBatch, HandsOverEachIpv4PacketWithItsOwnAddressTime) {
  const Bytes first = tcp_packet(3), second = tcp_packet(1400), third = tcp_packet(0);
  const Bytes batch = batch_of({first, second, third});
  const auto packets = packets_of_batch(batch, addresses(3), kEpoch);
  const std::vector<BatchPacket> expected = {
      {0, first.size(), stamp(0)},
      {first.size(), second.size(), stamp(1)},
      {first.size() + second.size(), third.size(), stamp(2)},
  };
  EXPECT_EQ(packets, expected);
}

TEST(DivertBatch, StepsOverAnIpv6PacketAndKeepsTheLaterTimesInStep) {
  const Bytes first = tcp_packet(10), other = ipv6_packet(20), last = tcp_packet(5);
  const auto packets = packets_of_batch(batch_of({first, other, last}), addresses(3), kEpoch);
  const std::vector<BatchPacket> expected = {
      {0, first.size(), stamp(0)},
      {first.size() + other.size(), last.size(), stamp(2)},
  };
  EXPECT_EQ(packets, expected);
}

TEST(DivertBatch, APacketWithoutAnAddressRecordHasNoTime) {
  const Bytes packet = tcp_packet(4);
  const auto packets = packets_of_batch(batch_of({packet, packet}), addresses(1), kEpoch);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].captured_at, stamp(0));
  EXPECT_EQ(packets[1].captured_at, std::nullopt);
}

// Each case damages the packet after a good one: the batch ends at the good one.
TEST(DivertBatch, EndsAtAHeaderThatCannotBeRead) {
  const Bytes good = tcp_packet(8);
  struct Case {
    const char* name;
    Bytes damaged;
  };
  Bytes long_claim = tcp_packet(8);
  long_claim[3] += 1; // one byte more than the batch holds
  Bytes short_claim = tcp_packet(8);
  short_claim[2] = 0;
  short_claim[3] = 19; // shorter than any IPv4 header
  Bytes long_header = tcp_packet(8);
  long_header[0] = 0x4F; // a 60-byte header in a 48-byte packet
  long_header[2] = 0;
  long_header[3] = 48;
  Bytes zero_claim = tcp_packet(8);
  zero_claim[2] = zero_claim[3] = 0;
  const Case cases[] = {
      {"length past the batch", long_claim},
      {"length below the header", short_claim},
      {"header longer than the packet", long_header},
      {"zero length", zero_claim},
      {"unknown version", Bytes{0x55, 0, 0, 28}},
      {"cut inside the IPv4 header", first_bytes(tcp_packet(0), 12)},
      {"cut inside the IPv6 header", first_bytes(ipv6_packet(0), 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto packets = packets_of_batch(batch_of({good, c.damaged}), addresses(2), kEpoch);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], (BatchPacket{0, good.size(), stamp(0)}));
  }
}

TEST(DivertBatch, AnEmptyBatchHoldsNoPacket) {
  EXPECT_TRUE(packets_of_batch({}, addresses(0), kEpoch).empty());
}

TEST(CounterTime, TurnsDriverStampsIntoUnixTimes) {
  struct Case {
    std::int64_t counter;
    std::chrono::nanoseconds expected;
  };
  constexpr std::int64_t kThirtyDays = 30LL * 24 * 3600 * kEpoch.frequency;
  const Case cases[] = {
      {kEpoch.counter, kEpoch.unix_time},
      {kEpoch.counter + 1, kEpoch.unix_time + 100ns},
      {kEpoch.counter + 25'000'001, kEpoch.unix_time + 2'500'000'100ns},
      {kEpoch.counter - 3, kEpoch.unix_time - 300ns}, // stamped before the reading
      // A product of ticks and nanoseconds this large would overflow 64 bits.
      {kEpoch.counter + kThirtyDays, kEpoch.unix_time + std::chrono::hours(30 * 24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    EXPECT_EQ(unix_time_of(c.counter, kEpoch), c.expected);
  }
}

TEST(CounterTime, KeepsTheFractionOfACounterThatIsNoPowerOfTen) {
  const CounterEpoch epoch{0, 3, 0s};
  EXPECT_EQ(unix_time_of(1, epoch), 333'333'333ns);
  EXPECT_EQ(unix_time_of(4, epoch), 1'333'333'333ns);
}

} // namespace
} // namespace qnvx::platform
