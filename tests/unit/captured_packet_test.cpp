#include <functional>

#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/captured_packet.h"
#include "capture/receive_loop.h"
#include "fake_platform.h"
#include "pcap_writer.h"

namespace qnvx::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

testing::Frame game_frame(Bytes payload) {
  auto frames = testing::parse_frames("tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=0x01020304");
  frames->front().payload = std::move(payload);
  return frames->front();
}

Bytes packet_with(Bytes payload) {
  return testing::ipv4_packet(game_frame(std::move(payload)));
}

TEST(ParseIpv4Tcp, GivesTheSegmentFieldsAndItsPayload) {
  const Bytes packet = packet_with({0xAA, 0xBB, 0xCC});
  auto segment = parse_ipv4_tcp(packet);
  ASSERT_TRUE(segment);
  EXPECT_EQ(Bytes(segment->payload.begin(), segment->payload.end()), (Bytes{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(segment->source, (Ipv4Address{10, 0, 0, 5}));
  EXPECT_EQ(segment->destination, (Ipv4Address{1, 2, 3, 4}));
  EXPECT_EQ(segment->source_port, 50000);
  EXPECT_EQ(segment->destination_port, 7777);
  EXPECT_EQ(segment->sequence, 0x01020304u);
}

// Boundaries: the 20-byte minimum, the version and protocol, both header lengths below 5
// words, a total length below the two headers, a TCP header that reaches or passes the end
// of the segment (the second once read past the buffer), and bytes beyond the total length.
TEST(ParseIpv4Tcp, RefusesWhatIsNotATcpSegmentWithPayload) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
  };
  const Case cases[] = {
      {"19 bytes", [](Bytes& p) { p.resize(19); }},
      {"IPv6", [](Bytes& p) { p[0] = 0x65; }},
      {"UDP", [](Bytes& p) { p[9] = 17; }},
      {"IP header length below 20", [](Bytes& p) { p[0] = 0x44; }},
      {"IP options longer than the packet", [](Bytes& p) { p[0] = 0x4F; }},
      {"TCP data offset below 5", [](Bytes& p) { p[32] = 0x40; }},
      {"total length below the headers", [](Bytes& p) { p[2] = 0, p[3] = 39; }},
      {"data offset beyond the segment", [](Bytes& p) { p[32] = 0xF0; }},
      {"data offset to the end of the segment", [](Bytes& p) { p[32] = 0x60; }},
      {"total length cuts the payload away",
       [](Bytes& p) {
         p[2] = 0;
         p[3] = 40;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packet = packet_with({1, 2, 3, 4});
    c.change(packet);
    EXPECT_FALSE(parse_ipv4_tcp(packet));
  }
  EXPECT_FALSE(parse_ipv4_tcp(packet_with({}))) << "a pure ACK";
}

TEST(ParseIpv4Tcp, BytesBeyondTheTotalLengthAreNotPayload) {
  Bytes packet = packet_with({1, 2, 3});
  packet.insert(packet.end(), {9, 9, 9, 9}); // link padding after the packet
  auto segment = parse_ipv4_tcp(packet);
  ASSERT_TRUE(segment);
  EXPECT_EQ(Bytes(segment->payload.begin(), segment->payload.end()), (Bytes{1, 2, 3}));
}

TEST(ParseIpv4Tcp, TheCopyCarriesTheWallClockInSeconds) {
  testing::FakePlatform fake;
  fake.clock.set_wall_ms(1'700'000'000'250);
  const Bytes packet = packet_with({7});
  const CapturedPacket copy = to_captured_packet(*parse_ipv4_tcp(packet));
  EXPECT_DOUBLE_EQ(copy.time, 1'700'000'000.25);
  EXPECT_EQ(copy.payload, Bytes{7});
  EXPECT_EQ(copy.sequence, 0x01020304u);
}

TEST(ParseIpv4Tcp, FragmentsAreDroppedAndLoggedFirstFiveThenEveryFiveHundredth) {
  testing::FakePlatform fake;
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  const bool debug_mode = base::DEBUG_MODE.exchange(true);
  auto first = game_frame({1, 2});
  first.fragment_bits = 0x2000;
  auto later = game_frame({1, 2});
  later.fragment_bits = 0x0010;
  std::uint64_t fragments = 0; // the receiver's count
  int records = 0;
  for (int i = 1; i <= 1000; ++i)
    records += parse_ipv4_tcp(testing::ipv4_packet(i % 2 ? first : later), &fragments).has_value();
  EXPECT_FALSE(parse_ipv4_tcp(testing::ipv4_packet(first))) << "not counted, not logged";
  base::DEBUG_MODE = debug_mode;
  EXPECT_EQ(records, 0);
  EXPECT_EQ(fragments, 1000u);
  const std::string log = testing::read_file(fake.paths.exe.parent_path() / "debug.log");
  for (int n : {1, 3, 5})
    EXPECT_NE(log.find(fmt::format("dropped IP fragment #{} (more_fragments=true "
                                   "non_first=false) — 分片片没有完整 TCP 头",
                                   n)),
              std::string::npos)
        << n;
  for (int n : {2, 4, 500, 1000})
    EXPECT_NE(log.find(fmt::format("#{} (more_fragments=false non_first=true)", n)),
              std::string::npos)
        << n;
  for (int n : {6, 499, 501, 1001})
    EXPECT_EQ(log.find(fmt::format("#{} (", n)), std::string::npos) << n;
}

TEST(ReceiveFilter, TlsRecordHeadersAreRecognisedByTypeAndVersion) {
  struct Case {
    Bytes payload;
    bool tls;
  };
  const Case cases[] = {
      {{0x17, 0x03, 0x03, 0x0E, 0x00, 0x36}, true},
      {{0x14, 0x03, 0x00}, true},
      {{0x16, 0x03, 0x04}, true},
      {{0x17, 0x03, 0x05}, false},
      {{0x18, 0x03, 0x03}, false},
      {{0x13, 0x03, 0x03}, false},
      {{0x17, 0x02, 0x03}, false},
      {{0x17, 0x03}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_tls_record_header(c.payload), c.tls)
        << fmt::format("{:02x}", fmt::join(c.payload, " "));
}

// The life of a candidate pair: the marker packet opens it for both directions, it stays
// 30 s after its last marker packet and goes at the first sweep after that.
TEST(ReceiveFilter, AMarkerPacketOpensItsPortPairForThirtySeconds) {
  testing::FakePlatform fake;
  auto frame = [](const char* line, Bytes payload) {
    auto f = testing::parse_frames(line)->front();
    f.payload = std::move(payload);
    return testing::ipv4_packet(f);
  };
  const Bytes marker = frame("tcp 10.0.0.5:50000 > 1.2.3.4:7777", {0x01, 0x0E, 0x00, 0x36});
  const Bytes reply = frame("tcp 1.2.3.4:7777 > 10.0.0.5:50000", {0x05});
  const Bytes other = frame("tcp 10.0.0.5:50001 > 1.2.3.4:443", {0x05});
  const Bytes tls_marker =
      frame("tcp 10.0.0.5:50002 > 1.2.3.4:7777", {0x17, 0x03, 0x03, 0x0E, 0x00, 0x36});
  CandidatePairs pairs(0ns);
  EXPECT_FALSE(select_packet(pairs, reply, 0s)) << "before any marker";
  EXPECT_TRUE(select_packet(pairs, marker, 0s)) << "the first marker packet itself";
  EXPECT_TRUE(select_packet(pairs, reply, 1s)) << "the other direction";
  EXPECT_FALSE(select_packet(pairs, other, 1s));
  EXPECT_FALSE(select_packet(pairs, tls_marker, 1s));
  EXPECT_FALSE(select_packet(pairs, frame("tcp 10.0.0.5:50002 > 1.2.3.4:7777", {0x05}), 1s))
      << "a TLS record never opens its pair";
  EXPECT_TRUE(select_packet(pairs, reply, 30s)) << "exactly 30 s old stays";
  EXPECT_TRUE(select_packet(pairs, reply, 30s + 1ms)) << "no sweep within 1 s of the last";
  EXPECT_FALSE(select_packet(pairs, reply, 31s)) << "the next sweep removes it";
  EXPECT_TRUE(select_packet(pairs, marker, 31s));
  EXPECT_TRUE(select_packet(pairs, reply, 31s + 500ms));
}

} // namespace
} // namespace qnvx::capture
