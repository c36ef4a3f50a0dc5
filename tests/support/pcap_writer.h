// pcap_writer.h - small capture files for tests, written from frames or from a readable
// description, one frame per line:
//
//   # the client speaks first
//   tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=1000 ack=1 flags=PA payload=0e0036 at=0.5
//   tcp 1.2.3.4:7777 > 10.0.0.5:50000 seq=1 flags=A
//   udp 10.0.0.5:5353 > 1.2.3.4:53 payload=00*12
//   tcp 10.0.0.5:50000 > 1.2.3.4:7777 seq=1003 payload=aa frag=more
//
// seq and ack are decimal or 0x-hex; flags are letters of F S R P A U (default PA); the
// payload is hex, where "xx*N" repeats a byte N times; at is the capture time in seconds
// (default: 1 ms after the previous frame); frag=more sets the more-fragments flag and
// frag=N (in 8-byte units) the fragment offset. Checksums are filled in.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qnvx::testing {

namespace tcp_flag {
inline constexpr std::uint8_t fin = 0x01, syn = 0x02, rst = 0x04, psh = 0x08, ack = 0x10,
                              urg = 0x20;
}

struct Endpoint {
  std::array<std::uint8_t, 4> address{};
  std::uint16_t port = 0;
};

struct Frame {
  enum class Protocol { tcp, udp };
  Protocol protocol = Protocol::tcp;
  Endpoint source;
  Endpoint destination;
  std::uint32_t seq = 0;
  std::uint32_t ack = 0;
  std::uint8_t flags = tcp_flag::psh | tcp_flag::ack;
  std::vector<std::uint8_t> payload;
  double time = 0;                 // seconds since the Unix epoch
  std::uint16_t fragment_bits = 0; // more-fragments flag (0x2000) and offset (low 13 bits)
};

enum class LinkType : std::uint32_t { ethernet = 1, raw = 101 };

namespace pcap_detail {

inline void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}
inline void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  put16(out, at, static_cast<std::uint16_t>(v >> 16));
  put16(out, at + 2, static_cast<std::uint16_t>(v));
}
// The ones'-complement sum of 16-bit words, folded.
inline std::uint32_t sum16(std::span<const std::uint8_t> bytes, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    sum += static_cast<std::uint32_t>(bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0));
  return sum;
}
inline std::uint16_t finish(std::uint32_t sum) {
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}
template <typename T> void append_le(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T)); // pcap files are read in the writer's byte order
  out.append(bytes, sizeof(T));
}

} // namespace pcap_detail

// The frame as an IPv4 packet.
inline std::vector<std::uint8_t> ipv4_packet(const Frame& f) {
  using namespace pcap_detail;
  const bool tcp = f.protocol == Frame::Protocol::tcp;
  const std::size_t l4 = tcp ? 20 : 8;
  std::vector<std::uint8_t> p(20 + l4 + f.payload.size());
  p[0] = 0x45;
  put16(p, 2, static_cast<std::uint16_t>(p.size()));
  put16(p, 6, f.fragment_bits);
  p[8] = 64;
  p[9] = tcp ? 6 : 17;
  std::copy(f.source.address.begin(), f.source.address.end(), p.begin() + 12);
  std::copy(f.destination.address.begin(), f.destination.address.end(), p.begin() + 16);
  put16(p, 10, finish(sum16(std::span(p).first(20))));
  put16(p, 20, f.source.port);
  put16(p, 22, f.destination.port);
  if (tcp) {
    put32(p, 24, f.seq);
    put32(p, 28, f.ack);
    p[32] = 0x50;
    p[33] = f.flags;
    put16(p, 34, 65535);
  } else {
    put16(p, 24, static_cast<std::uint16_t>(l4 + f.payload.size()));
  }
  std::copy(f.payload.begin(), f.payload.end(), p.begin() + 20 + static_cast<long>(l4));
  std::uint32_t pseudo =
      sum16(std::span(p).subspan(12, 8)) + p[9] + static_cast<std::uint32_t>(p.size() - 20);
  put16(p, tcp ? 36 : 26, finish(sum16(std::span(p).subspan(20), pseudo)));
  return p;
}

// The frame as an Ethernet frame of IPv4 between locally administered addresses.
inline std::vector<std::uint8_t> ethernet_frame(const Frame& f) {
  std::vector<std::uint8_t> bytes(14);
  bytes[0] = 0x02;
  bytes[6] = 0x02;
  bytes[12] = 0x08; // IPv4
  const std::vector<std::uint8_t> packet = ipv4_packet(f);
  bytes.insert(bytes.end(), packet.begin(), packet.end());
  return bytes;
}

// The whole capture file of `frames`.
inline std::string pcap_file_bytes(std::span<const Frame> frames,
                                   LinkType link = LinkType::ethernet) {
  using pcap_detail::append_le;
  std::string out;
  append_le<std::uint32_t>(out, 0xA1B2C3D4); // microsecond stamps
  append_le<std::uint16_t>(out, 2);
  append_le<std::uint16_t>(out, 4);
  append_le<std::int32_t>(out, 0);
  append_le<std::uint32_t>(out, 0);
  append_le<std::uint32_t>(out, 262'144);
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(link));
  for (const Frame& f : frames) {
    const std::vector<std::uint8_t> bytes =
        link == LinkType::ethernet ? ethernet_frame(f) : ipv4_packet(f);
    const auto seconds = static_cast<std::uint32_t>(f.time);
    append_le<std::uint32_t>(out, seconds);
    append_le<std::uint32_t>(out, static_cast<std::uint32_t>((f.time - seconds) * 1e6 + 0.5));
    append_le<std::uint32_t>(out, static_cast<std::uint32_t>(bytes.size()));
    append_le<std::uint32_t>(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes.begin(), bytes.end());
  }
  return out;
}

inline bool write_pcap(const std::filesystem::path& path, std::span<const Frame> frames,
                       LinkType link = LinkType::ethernet) {
  std::ofstream file(path, std::ios::binary);
  file << pcap_file_bytes(frames, link);
  return static_cast<bool>(file);
}

namespace pcap_detail {

inline bool parse_number(std::string_view text, std::uint64_t& out) {
  int base = 10;
  if (text.starts_with("0x")) {
    text.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

inline std::expected<Endpoint, std::string> parse_endpoint(std::string_view text) {
  Endpoint e;
  const auto colon = text.rfind(':');
  std::uint64_t port = 0;
  if (colon == std::string_view::npos || !parse_number(text.substr(colon + 1), port) ||
      port > 65535)
    return std::unexpected("bad endpoint " + std::string(text));
  e.port = static_cast<std::uint16_t>(port);
  std::string_view address = text.substr(0, colon);
  for (int i = 0; i < 4; ++i) {
    const auto dot = address.find('.');
    std::uint64_t part = 0;
    if ((i < 3) == (dot == std::string_view::npos) || !parse_number(address.substr(0, dot), part) ||
        part > 255)
      return std::unexpected("bad address " + std::string(text));
    e.address[i] = static_cast<std::uint8_t>(part);
    address = dot == std::string_view::npos ? "" : address.substr(dot + 1);
  }
  return e;
}

inline std::expected<std::vector<std::uint8_t>, std::string> parse_payload(std::string_view hex) {
  std::vector<std::uint8_t> out;
  while (!hex.empty()) {
    std::uint64_t byte = 0;
    if (hex.size() < 2 || !parse_number("0x" + std::string(hex.substr(0, 2)), byte))
      return std::unexpected("bad payload hex " + std::string(hex));
    hex.remove_prefix(2);
    std::uint64_t count = 1;
    if (hex.starts_with('*')) {
      const auto end = hex.find_first_not_of("0123456789", 1);
      if (!parse_number(hex.substr(1, end == std::string_view::npos ? end : end - 1), count))
        return std::unexpected("bad repeat count");
      hex.remove_prefix(end == std::string_view::npos ? hex.size() : end);
    }
    out.insert(out.end(), count, static_cast<std::uint8_t>(byte));
  }
  return out;
}

} // namespace pcap_detail

// The frames of a description (see the top of this file); the error names the line.
inline std::expected<std::vector<Frame>, std::string> parse_frames(std::string_view description) {
  using namespace pcap_detail;
  std::vector<Frame> frames;
  std::istringstream lines{std::string(description)};
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::istringstream words(line);
    std::string kind, from, arrow, to;
    if (!(words >> kind) || kind.starts_with('#')) continue;
    auto failed = [&](const std::string& why) {
      return std::unexpected("line " + std::to_string(number) + ": " + why);
    };
    Frame f;
    if (kind == "udp")
      f.protocol = Frame::Protocol::udp;
    else if (kind != "tcp")
      return failed("unknown kind " + kind);
    if (!(words >> from >> arrow >> to) || arrow != ">") return failed("expected A > B");
    auto source = parse_endpoint(from);
    auto destination = parse_endpoint(to);
    if (!source) return failed(source.error());
    if (!destination) return failed(destination.error());
    f.source = *source;
    f.destination = *destination;
    f.time = frames.empty() ? 1.0 : frames.back().time + 0.001;
    for (std::string option; words >> option;) {
      const auto eq = option.find('=');
      const std::string key = option.substr(0, eq);
      const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
      std::uint64_t n = 0;
      if ((key == "seq" || key == "ack") && parse_number(value, n) && n <= 0xFFFFFFFF) {
        (key == "seq" ? f.seq : f.ack) = static_cast<std::uint32_t>(n);
      } else if (key == "flags") {
        f.flags = 0;
        for (char ch : value) {
          const auto at = std::string_view("FSRPAU").find(ch);
          if (at == std::string_view::npos) return failed("bad flag " + std::string(1, ch));
          f.flags |= static_cast<std::uint8_t>(1u << at);
        }
      } else if (key == "payload") {
        auto payload = parse_payload(value);
        if (!payload) return failed(payload.error());
        f.payload = std::move(*payload);
      } else if (key == "at") {
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), f.time);
        if (ec != std::errc() || end != value.data() + value.size() || f.time < 0)
          return failed("bad time " + value);
      } else if (key == "frag" && value == "more") {
        f.fragment_bits |= 0x2000;
      } else if (key == "frag" && parse_number(value, n) && n < 0x2000) {
        f.fragment_bits |= static_cast<std::uint16_t>(n);
      } else {
        return failed("bad option " + option);
      }
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

} // namespace qnvx::testing
