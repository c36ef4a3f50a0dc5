// divert_batches.h - batches of packets as WinDivert hands them over: whole IP packets back to
// back, with one address record each.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "pcap_writer.h"
#include "platform/win32/divert_api.h"

namespace qnvx::testing {

using Bytes = std::vector<std::uint8_t>;

// An IPv4 TCP packet with `payload_size` bytes of `fill`.
inline Bytes tcp_packet(std::size_t payload_size, std::uint8_t fill = 0xAB) {
  auto frames = parse_frames("tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=1");
  frames->front().payload.assign(payload_size, fill);
  return ipv4_packet(frames->front());
}

// An IPv6 packet: its header and `payload_size` zero bytes.
inline Bytes ipv6_packet(std::uint16_t payload_size) {
  Bytes packet(40 + payload_size, 0);
  packet[0] = 0x60;
  packet[4] = static_cast<std::uint8_t>(payload_size >> 8);
  packet[5] = static_cast<std::uint8_t>(payload_size);
  return packet;
}

inline Bytes batch_of(std::initializer_list<Bytes> packets) {
  Bytes batch;
  for (const auto& packet : packets)
    batch.insert(batch.end(), packet.begin(), packet.end());
  return batch;
}

// One address record per driver stamp.
inline std::vector<platform::divert::Address>
stamped(std::initializer_list<std::int64_t> counters) {
  std::vector<platform::divert::Address> addresses;
  for (auto counter : counters)
    addresses.push_back({.timestamp = counter});
  return addresses;
}

} // namespace qnvx::testing
