#include "capture/ping_scan.h"

#include "capture/find_bytes.h"

namespace qnvx::capture {

using find_bytes_detail::Lanes;
using find_bytes_detail::load_lanes;
using find_bytes_detail::passing_offsets;
using Bytes = std::span<const std::uint8_t>;
using Mask = find_bytes_detail::LaneMask;

WindowBytes window_bytes(std::span<const ValueRange, 3> windows) {
  WindowBytes bytes;
  for (const ValueRange& r : windows) {
    if (r.low > r.high) continue;
    if (r.high == 0) {
      bytes.narrow = false;
      continue;
    }
    const auto at = static_cast<std::size_t>(63 - std::countl_zero(r.high)) / 8;
    if ((r.high >> (8 * at)) - (r.low >> (8 * at)) > 1) {
      bytes.narrow = false;
      continue;
    }
    bytes.places[bytes.count++] = {at, static_cast<std::uint8_t>(r.low >> (8 * at)),
                                   static_cast<std::uint8_t>(r.high >> (8 * at))};
  }
  return bytes;
}

std::uint64_t window_offsets(Bytes segment, std::size_t from, const WindowBytes& windows) {
  if (!windows.narrow)
    return passing_offsets<8>(segment, from, [](const std::uint8_t*) { return Mask{} == Mask{}; });
  if (windows.count == 0) return 0;
  // Three places always, the first tested again for a missing one, so that the compares of a
  // block are spelled out.
  std::array<WindowBytes::Place, 3> places;
  std::array<Lanes, 3> lows, highs;
  for (std::size_t w = 0; w < places.size(); ++w) {
    places[w] = windows.places[w < windows.count ? w : 0];
    lows[w] = Lanes{} + places[w].low;
    highs[w] = Lanes{} + places[w].high;
  }
  return passing_offsets<8>(segment, from, [&](const std::uint8_t* p) {
    const auto passing = [&](std::size_t w) {
      const Lanes at = load_lanes(p + places[w].at);
      return (at == lows[w]) | (at == highs[w]);
    };
    return passing(0) | passing(1) | passing(2);
  });
}

std::uint64_t uptime_offsets(Bytes segment, std::size_t from) {
  // A value of the range is below 2^39: its three highest bytes are 0 and the fourth below
  // 0x80. It is at least 0xEA00: one of its bytes 2 to 4 is not 0, or byte 1 is 0xEA or more.
  static_assert(kUptimeRange.high < std::uint64_t{1} << 39 && kUptimeRange.low >= 0xEA00);
  return passing_offsets<8>(segment, from, [](const std::uint8_t* p) {
    const Lanes b1 = load_lanes(p + 1), b2 = load_lanes(p + 2), b3 = load_lanes(p + 3);
    const Lanes b4 = load_lanes(p + 4), b5 = load_lanes(p + 5), b6 = load_lanes(p + 6);
    const Lanes b7 = load_lanes(p + 7);
    const Mask top_clear = ((b5 | b6 | b7) == 0) & ((b4 & 0x80) == 0);
    return top_clear & (((b2 | b3 | b4) != 0) | (b1 >= 0xEA));
  });
}

std::uint64_t marker_offsets(Bytes segment, std::size_t from,
                             const std::array<std::uint8_t, 4>& marker) {
  const Lanes m0 = Lanes{} + marker[0], m1 = Lanes{} + marker[1], m2 = Lanes{} + marker[2],
              m3 = Lanes{} + marker[3];
  return passing_offsets<12>(segment, from, [&](const std::uint8_t* p) {
    return (load_lanes(p) == m0) & (load_lanes(p + 1) == m1) & (load_lanes(p + 2) == m2) &
           (load_lanes(p + 3) == m3);
  });
}

} // namespace qnvx::capture
