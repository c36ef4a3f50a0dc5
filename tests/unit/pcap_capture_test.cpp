#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

#include "capture/receive_loop.h"
#include "fake_platform.h"
#include "pcap_writer.h"
#include "platform/linux/pcap_source.h"
#include "platform/pcap_capture.h"

namespace qnvx::platform {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Frames of each link type around the same 20-byte stand-in for an IPv4 packet.
TEST(PcapLink, TheIpv4PacketIsFoundBehindEachKnownLinkHeader) {
  const Bytes ip(20, 0x45);
  auto with = [&](Bytes header) {
    header.insert(header.end(), ip.begin(), ip.end());
    return header;
  };
  Bytes ethernet(14), sll(16), sll2(20);
  ethernet[12] = 0x08;
  sll[14] = 0x08;
  sll2[0] = 0x08;
  Bytes vlan = ethernet;
  vlan[12] = 0x81;
  vlan.insert(vlan.end(), {0x00, 0x05, 0x08, 0x00});
  Bytes ipv6 = ethernet;
  ipv6[12] = 0x86;
  ipv6[13] = 0xDD;
  std::uint32_t inet = 2;
  Bytes null_header(4), swapped(4, 0);
  std::memcpy(null_header.data(), &inet, 4);
  swapped[0] = 0x00, swapped[3] = 0x02; // written by a machine of the other byte order
  struct Case {
    const char* name;
    int dlt;
    Bytes frame;
    std::optional<std::size_t> at; // where the packet starts; none: not found
  };
  const Case cases[] = {
      {"ethernet", DLT_EN10MB, with(ethernet), 14},
      {"ethernet with a VLAN tag", DLT_EN10MB, with(vlan), 18},
      {"ethernet carrying IPv6", DLT_EN10MB, with(ipv6), std::nullopt},
      {"ethernet cut short", DLT_EN10MB, Bytes(10), std::nullopt},
      {"a VLAN tag cut short", DLT_EN10MB, Bytes(vlan.begin(), vlan.begin() + 16), std::nullopt},
      {"linux cooked", DLT_LINUX_SLL, with(sll), 16},
      {"linux cooked v2", DLT_LINUX_SLL2, with(sll2), 20},
      {"BSD loopback", DLT_NULL, with(null_header), 4},
      {"BSD loopback of the other byte order", DLT_NULL, with(swapped), 4},
      {"OpenBSD loopback", DLT_LOOP, with({0, 0, 0, 2}), 4},
      {"loopback carrying IPv6", DLT_LOOP, with({0, 0, 0, 24}), std::nullopt},
      {"raw IP", DLT_RAW, ip, 0},
      {"802.11", DLT_IEEE802_11, with(ethernet), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto packet = ipv4_in_frame(c.dlt, c.frame);
    ASSERT_EQ(packet.has_value(), c.at.has_value());
    if (c.at) {
      EXPECT_EQ(packet->data(), c.frame.data() + *c.at);
    }
  }
}

TEST(PcapOpenErrors, LibpcapFailuresGetTheCodesCaptureActsOn) {
  struct Case {
    int status;
    std::string text;
    std::uint32_t code;
  };
  const Case cases[] = {
      {PCAP_ERROR_PERM_DENIED, "permission denied", 5},
      {PCAP_ERROR, std::string("socket: ") + std::strerror(EPERM), 5},
      {PCAP_ERROR, std::string("can't mmap rx ring: ") + std::strerror(ENOMEM), 1450},
      {PCAP_ERROR_NO_SUCH_DEVICE, "no such device", 1167},
      {PCAP_ERROR_IFACE_NOT_UP, "down", 21},
      {PCAP_ERROR, "something else", 31},
  };
  for (const auto& c : cases) {
    const DriverError error = pcap_open_error(c.status, c.text, "/opt/q/dps_quenvar");
    EXPECT_EQ(error.code, c.code) << c.text;
    EXPECT_TRUE(error.text.starts_with(c.text));
  }
  EXPECT_EQ(pcap_open_error(PCAP_ERROR_PERM_DENIED, "permission denied", "/opt/q/dps_quenvar").text,
            "permission denied; capturing needs root or the capture capabilities: sudo setcap "
            "cap_net_raw,cap_net_admin=eip /opt/q/dps_quenvar");
}

class ReplayTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  std::filesystem::path file = fake.dir / "replay.pcap";

  void SetUp() override {
    auto frames = testing::parse_frames(R"(
      tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=1 payload=01 at=1.0
      udp 10.0.0.5:50000 > 1.2.3.4:7777 payload=02 at=1.2
      tcp 1.2.3.4:7777 > 10.0.0.5:50000 seq=2 payload=03 at=1.5
      tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=3 payload=04 at=3.5
    )");
    ASSERT_TRUE(testing::write_pcap(file, *frames));
  }

  // Receives until the file is played out, driving the manual clock through its gaps.
  std::vector<std::uint32_t> play(ReplaySource& source) {
    auto handle = source.open("tcp and ip");
    EXPECT_TRUE(handle);
    auto received = std::async(std::launch::async, [&] {
      std::vector<std::uint32_t> seqs;
      Bytes buffer(capture::kReceiveBufferBytes);
      while (auto n = (*handle)->receive(buffer))
        seqs.push_back(capture::parse_ipv4_tcp(std::span(buffer).first(n->size))->sequence);
      return seqs;
    });
    while (!source.wait_until_drained(1, 1ms))
      fake.clock.run_to_next_wake(1ms);
    (*handle)->shutdown();
    return received.get();
  }
};

TEST_F(ReplayTest, ARecordedPaceSleepsThroughTheGapsBetweenPackets) {
  ReplaySource source(file, ReplayPace::recorded);
  EXPECT_EQ(play(source), (std::vector<std::uint32_t>{1, 2, 3})) << "the filter leaves UDP out";
  EXPECT_EQ(fake.clock.sleeps(), (std::vector<std::chrono::nanoseconds>{500ms, 2s}));
}

TEST_F(ReplayTest, AsFastAsPossibleNeverSleepsAndEachOpenStartsAgain) {
  ReplaySource source(file, ReplayPace::fastest);
  EXPECT_EQ(play(source), (std::vector<std::uint32_t>{1, 2, 3}));
  auto again = source.open("tcp and ip");
  Bytes buffer(capture::kReceiveBufferBytes);
  ASSERT_TRUE((*again)->receive(buffer));
  EXPECT_EQ(capture::parse_ipv4_tcp(buffer)->sequence, 1u);
  EXPECT_TRUE(fake.clock.sleeps().empty());
}

TEST_F(ReplayTest, OpeningFailsWithTheCodeOfTheCause) {
  std::ofstream(fake.dir / "garbage.pcap") << "not a capture file";
  struct Case {
    std::filesystem::path file;
    std::string filter;
    std::uint32_t code;
  };
  const Case cases[] = {
      {fake.dir / "missing.pcap", "tcp and ip", 2},
      {fake.dir / "garbage.pcap", "tcp and ip", 13},
      {file, "tcp and and", 87},
  };
  for (const auto& c : cases) {
    ReplaySource source(c.file, ReplayPace::fastest);
    auto handle = source.open(c.filter);
    ASSERT_FALSE(handle) << c.file;
    EXPECT_EQ(handle.error().code, c.code) << handle.error().text;
  }
}

// A loopback listener at a free port; the test's only traffic goes to it.
struct LoopbackListener {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  LoopbackListener() {
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fd, 1);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  }
  ~LoopbackListener() { ::close(fd); }
  std::uint16_t port() const { return ntohs(address.sin_port); }
};

// The health probe opens a lighter handle than the capture's: it must still fail where an open
// fails, with the same code.
TEST(LiveCapture, AProbeAnswersAsAnOpenOfTheSameDeviceAndFilterDoes) {
  struct Case {
    const char* device;
    const char* filter;
  };
  const Case cases[] = {
      {"lo", "tcp and ip"},
      {"lo", "tcp and no such thing"},
      {"qnvx-missing0", "tcp and ip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + ": " + c.filter);
    PcapSource source(c.device);
    auto opened = source.open(c.filter);
    auto probed = source.probe(c.filter);
    ASSERT_EQ(probed.has_value(), opened.has_value())
        << (opened ? probed.error().text : opened.error().text);
    if (!opened) {
      EXPECT_EQ(probed.error().code, opened.error().code) << probed.error().text;
    }
  }
}

TEST(LiveCapture, TheLoopbackDeviceShowsAnExchangeCarryingMarkers) {
  LoopbackListener listener;
  PcapSource source("lo");
  const std::string filter =
      "tcp and ip and host 127.0.0.1 and port " + std::to_string(listener.port());
  auto handle = source.open(filter);
  if (!handle && handle.error().code == win_error::access_denied)
    GTEST_SKIP() << "this process may not capture: " << handle.error().text;
  ASSERT_TRUE(handle) << handle.error().text;

  capture::CaptureState state;
  state.queue = std::make_shared<capture::PacketQueue>(capture::kCaptureQueueCapacity);
  state.handle->handle = std::move(*handle);
  state.running->store(true);
  std::thread loop([&state, h = state.handle->handle]() mutable {
    capture::packet_receive_loop(state, std::move(h));
  });

  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&listener.address),
                      sizeof listener.address),
            0)
      << std::strerror(errno);
  const int server = ::accept(listener.fd, nullptr, nullptr);
  const unsigned char hello[] = {0x05, 0x0E, 0x00, 0x36, 0x01};
  const unsigned char answer[] = {0x09, 0x0E, 0x00, 0x36, 0x02, 0x03};
  ASSERT_EQ(::send(client, hello, sizeof hello, 0), ssize_t(sizeof hello));
  unsigned char got[16];
  ASSERT_EQ(::recv(server, got, sizeof got, 0), ssize_t(sizeof hello));
  ASSERT_EQ(::send(server, answer, sizeof answer, 0), ssize_t(sizeof answer));
  ASSERT_EQ(::recv(client, got, sizeof got, 0), ssize_t(sizeof answer));

  for (int i = 0; i < 500 && state.queue->depth() < 2; ++i)
    std::this_thread::sleep_for(10ms);
  capture::shutdown_capture(state);
  loop.join();
  ::close(server);
  ::close(client);

  std::vector<std::pair<std::uint16_t, Bytes>> seen; // destination port and payload
  while (auto p = state.queue->recv_timeout(0ns)) {
    EXPECT_EQ(p->source, (capture::Ipv4Address{127, 0, 0, 1}));
    seen.emplace_back(p->destination_port, p->payload);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::pair(listener.port(), Bytes(std::begin(hello), std::end(hello))));
  EXPECT_EQ(seen[1].second, Bytes(std::begin(answer), std::end(answer)));
}

} // namespace
} // namespace qnvx::platform
