// TCP reassembly, in two modes (the first byte of the input chooses).
//
// Oracle: a stream of up to 64 KiB, starting at a chosen sequence number, is cut at chosen
// points into segments; after its first segment they are delivered in a chosen order, with
// duplicates and with retransmissions that repack neighbouring segments into one, and then
// once more each in order, as a sender retransmits what was not acknowledged. Time stands
// still and less than the held-bytes limit is ever delivered, so no gap is given up: the
// bytes released must be the stream, each once, and they must be a prefix of it after
// every call.
//
// Free: arbitrary segments near the expected sequence number or anywhere, with time moving
// and gap expiries between them, under a held-bytes limit the input sets. The bytes held
// must be what the reassembler counts, and never more than its limit plus one segment.
#include <cstdio>
#include <cstdlib>

#include "capture/reassembly.h"
#include "fuzz_input.h"

using namespace qnvx;
using namespace std::chrono_literals;
using capture::SegmentStatus;

namespace {

constexpr std::size_t kMaxStream = 65'536;
constexpr std::size_t kMaxSegment = 4'096;
constexpr std::size_t kMaxDelivered = 1 << 20; // half the held-bytes limit
constexpr std::string_view kKey = "fuzz";

// The byte at a stream offset: a pattern that tells a byte released twice, or out of place,
// from the right one.
std::uint8_t stream_byte(std::uint32_t offset) {
  return static_cast<std::uint8_t>(offset * 131 + (offset >> 8) * 7 + 1);
}

std::vector<std::uint8_t> stream_bytes(std::uint32_t from, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  for (std::size_t k = 0; k < length; ++k)
    out[k] = stream_byte(from + static_cast<std::uint32_t>(k));
  return out;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "reassembly: %s\n", what);
  std::abort();
}

struct Oracle {
  capture::TcpReassembler r;
  std::uint32_t base = 0;
  std::size_t released = 0; // stream bytes released so far, checked against the pattern
  std::vector<capture::Chunk> chunks;

  // Delivers the stream bytes [from, to) in a buffer of their own, freed after the call, so
  // that a view the reassembler kept instead of a copy is caught when a later call reads it.
  void deliver(std::size_t from, std::size_t to) {
    const std::vector<std::uint8_t> payload =
        stream_bytes(static_cast<std::uint32_t>(from), to - from);
    const auto result = capture::reassemble_segment(r, base + static_cast<std::uint32_t>(from),
                                                    payload, 0ns, kKey, chunks);
    if (result.status == SegmentStatus::resynced || result.status == SegmentStatus::forced_skip ||
        result.status == SegmentStatus::gap_timeout || result.skipped_bytes != 0)
      fail("a gap was given up in a stream without loss");
    for (const capture::Chunk& chunk : chunks)
      for (std::uint8_t b : chunk.bytes())
        if (b != stream_byte(static_cast<std::uint32_t>(released++)))
          fail("released bytes are not the stream's next ones");
  }
};

void run_oracle(fuzz::FuzzInput& in) {
  Oracle o;
  const auto length = in.number<std::size_t>(1, kMaxStream);
  o.base = in.number<std::uint32_t>(0, UINT32_MAX);
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t n = in.used_up() ? length - pos : in.number<std::size_t>(1, kMaxSegment);
    const std::size_t end = std::min(length, pos + n);
    segments.emplace_back(pos, end);
    pos = end;
  }
  // The first segment seen starts the stream, so it comes first.
  o.deliver(segments[0].first, segments[0].second);
  std::size_t delivered = 0;
  while (!in.used_up()) {
    const auto first = in.number<std::size_t>(0, segments.size() - 1);
    const auto last = std::min(segments.size() - 1, first + in.number<std::size_t>(0, 3));
    const std::size_t from = segments[first].first;
    const std::size_t to = segments[last].second;
    if ((delivered += to - from) > kMaxDelivered) break;
    o.deliver(from, to);
  }
  for (auto [from, to] : segments)
    o.deliver(from, to);
  if (o.released != length) fail("the stream did not come back whole");
  if (!o.r.held.empty() || o.r.held_bytes != 0) fail("bytes are still held after the stream");
}

void run_free(fuzz::FuzzInput& in) {
  capture::TcpReassembler r;
  r.config.held_bytes_limit = in.number<std::uint64_t>(1, 65'536);
  std::vector<capture::Chunk> chunks;
  std::chrono::nanoseconds now{0};
  std::size_t largest = 0;
  while (!in.used_up()) {
    now += std::chrono::milliseconds(in.number(0, 300));
    const int kind = in.number(0, 3);
    if (kind == 0) {
      capture::expire_gap(r, now, kKey, chunks);
    } else {
      const std::uint32_t seq = kind == 1 ? in.number<std::uint32_t>(0, UINT32_MAX)
                                          : r.next.value_or(0) + in.number(-8'192, 65'536);
      const std::vector<std::uint8_t> payload =
          stream_bytes(seq, in.number<std::size_t>(0, kMaxSegment));
      largest = std::max(largest, payload.size());
      capture::reassemble_segment(r, seq, payload, now, kKey, chunks);
    }
    for (const capture::Chunk& chunk : chunks)
      if (chunk.bytes().empty()) fail("an empty chunk was released");
    std::uint64_t held = 0;
    for (const auto& [seq, bytes] : r.held)
      held += bytes.size();
    if (held != r.held_bytes) fail("held bytes are not what the reassembler counts");
    if (held > r.config.held_bytes_limit + largest)
      fail("more is held than the limit and one segment");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_mode({data, size}, run_oracle, run_free);
  return 0;
}
