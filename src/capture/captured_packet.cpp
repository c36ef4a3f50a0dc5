#include "capture/captured_packet.h"

#include <algorithm>

#include "base/debug_log.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

constexpr std::size_t kMinIpHeader = 20;
constexpr std::size_t kMinTcpHeader = 20;
constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint16_t kFragmentBits = 0x3FFF; // more-fragments flag and fragment offset
constexpr std::uint16_t kMoreFragments = 0x2000;
constexpr std::uint16_t kFragmentOffset = 0x1FFF;

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{be16(b, at)} << 16 | be16(b, at + 2);
}

void note_fragment(std::uint64_t& fragments_dropped, std::uint16_t flags_and_offset) {
  const std::uint64_t n = ++fragments_dropped;
  if (base::DEBUG_MODE && (n < 6 || n % 500 == 0))
    base::debug_log("[CAPTURE-FRAG] dropped IP fragment #{} (more_fragments={} non_first={}) — "
                    "分片片没有完整 TCP 头，按序号重组无法对齐，整片丢弃",
                    n, (flags_and_offset & kMoreFragments) != 0,
                    (flags_and_offset & kFragmentOffset) != 0);
}

} // namespace

std::optional<TcpSegmentView> parse_ipv4_tcp(std::span<const std::uint8_t> bytes,
                                             std::uint64_t* fragments_dropped) {
  if (bytes.size() < kMinIpHeader || bytes[0] >> 4 != 4 || bytes[9] != kProtocolTcp)
    return std::nullopt;
  if (const std::uint16_t word = be16(bytes, 6); word & kFragmentBits) {
    if (fragments_dropped) note_fragment(*fragments_dropped, word);
    return std::nullopt;
  }
  const std::size_t ip_header = (std::size_t{bytes[0]} & 0x0F) << 2;
  if (ip_header < kMinIpHeader || bytes.size() < ip_header + kMinTcpHeader) return std::nullopt;
  const std::size_t total = be16(bytes, 2);
  if (ip_header + kMinTcpHeader > total) return std::nullopt;
  const auto segment = bytes.subspan(ip_header, std::min(bytes.size(), total) - ip_header);
  const std::size_t tcp_header = std::size_t{segment[12]} >> 4 << 2;
  // The declared TCP header must fit inside the segment, with payload after it.
  if (tcp_header < kMinTcpHeader || segment.size() <= tcp_header) return std::nullopt;
  TcpSegmentView view;
  view.payload = segment.subspan(tcp_header);
  std::copy_n(bytes.begin() + 12, 4, view.source.begin());
  std::copy_n(bytes.begin() + 16, 4, view.destination.begin());
  view.source_port = be16(segment, 0);
  view.destination_port = be16(segment, 2);
  view.sequence = be32(segment, 4);
  return view;
}

CapturedPacket to_captured_packet(const TcpSegmentView& segment,
                                  std::optional<std::chrono::nanoseconds> captured_at) {
  return {{segment.payload.begin(), segment.payload.end()},
          captured_at ? std::chrono::duration<double>(*captured_at).count() : unix_time_seconds(),
          segment.source,
          segment.destination,
          segment.sequence,
          segment.source_port,
          segment.destination_port};
}

double unix_time_seconds() {
  return static_cast<double>(platform::clock().wall_ms()) / 1000.0;
}

} // namespace qnvx::capture
