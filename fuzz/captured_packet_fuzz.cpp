// Captured frames: any bytes as an IPv4 packet. A segment that passes names a non-empty
// payload inside the packet, before its total length.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "capture/captured_packet.h"
#include "fuzz_platform.h"

using namespace qnvx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::fuzz_clock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::uint64_t fragments = 0;
  const auto segment = capture::parse_ipv4_tcp(bytes, &fragments);
  if (!segment) return 0;
  const std::size_t total = std::size_t{bytes[2]} << 8 | bytes[3];
  const std::uint8_t* end = data + std::min(size, total);
  if (segment->payload.empty() || segment->payload.data() < data ||
      segment->payload.data() + segment->payload.size() > end) {
    std::fprintf(stderr, "captured_packet: the payload lies outside the packet\n");
    std::abort();
  }
  (void)capture::to_captured_packet(*segment, std::chrono::nanoseconds(0));
  return 0;
}
