// captured_packet.h - one TCP segment with payload, as capture hands it on.
//
// parse_ipv4_tcp checks a raw IPv4 packet and gives a view of its TCP segment; nothing is
// copied, so the receive loop can judge every packet of the machine cheaply and copy only
// those it keeps (to_captured_packet). IP fragments are dropped (a fragment has no whole TCP
// header to place it by sequence number); a receiver that counts them (the receive loop's
// FRAGMENTS_DROPPED) logs the first five and then every five hundredth in debug mode.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qnvx::capture {

using Ipv4Address = std::array<std::uint8_t, 4>; // in header byte order

struct CapturedPacket {
  std::vector<std::uint8_t> payload; // the TCP payload; never empty
  double time = 0;                   // capture time, seconds since the Unix epoch
  Ipv4Address source{};
  Ipv4Address destination{};
  std::uint32_t sequence = 0;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
};

// A parsed segment whose payload still lies in the capture buffer.
struct TcpSegmentView {
  std::span<const std::uint8_t> payload; // never empty
  Ipv4Address source{};
  Ipv4Address destination{};
  std::uint32_t sequence = 0;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
};

// The TCP segment of an IPv4 packet with a payload; none for anything else (too short, not
// IPv4 or TCP, a fragment, headers that do not fit, no payload). Bytes past the IP total
// length are not payload. A fragment is counted in `fragments_dropped`, when given, which
// throttles its log line.
std::optional<TcpSegmentView> parse_ipv4_tcp(std::span<const std::uint8_t> bytes,
                                             std::uint64_t* fragments_dropped = nullptr);

// A copy of the segment, stamped with when the system took it in (since the Unix epoch), or
// with unix_time_seconds() when that is not known.
CapturedPacket to_captured_packet(const TcpSegmentView& segment,
                                  std::optional<std::chrono::nanoseconds> captured_at = {});

// Wall-clock time in seconds since the Unix epoch (platform::clock()).
double unix_time_seconds();

} // namespace qnvx::capture
