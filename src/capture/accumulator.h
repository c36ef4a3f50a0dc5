// accumulator.h - the byte buffer of one decoder context, between the chunks that
// reassembly releases and the framing that cuts messages off its front.
//
// Buffers of streams that are not the combat stream share a budget: a CandidateBudget
// (CANDIDATE_BUFFER_TOTAL; one per capture, a part of its decoding diagnostics that every
// context's buffer is charged to) counts the bytes they hold, and a chunk of 256 KiB or less
// that would take it past 2 MiB is refused. Each buffer also has a limit, 256 KiB on such a feed
// and 50 MiB on a locked one (the combat stream, and the shadow contexts, whose bytes are not
// charged): a chunk that would pass it empties the buffer, which is refilled from the chunk's tail.
// Both events write a line in debug mode. The mutex is the accumulator's own because the idle
// clean-up resets buffers from its thread; framing decodes a snapshot without holding it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace qnvx::capture {

inline constexpr std::uint64_t kCandidateBudget = 2'097'152;    // 2 MiB over all buffers
inline constexpr std::uint64_t kCandidateBufferLimit = 262'144; // 256 KiB
inline constexpr std::uint64_t kLockedBufferLimit = 52'428'800; // 50 MiB
inline constexpr std::size_t kAccumulatorCapacity = 65'536;

// The bytes of all accumulators charged to one candidate budget.
struct CandidateBudget {
  std::atomic<std::uint64_t> total{0};
};

class StreamAccumulator {
public:
  // Without a budget, the buffer is charged to one of its own.
  StreamAccumulator(std::shared_ptr<CandidateBudget> budget = std::make_shared<CandidateBudget>());
  // A buffer that goes away gives its share of the budget back.
  ~StreamAccumulator();
  StreamAccumulator(const StreamAccumulator&) = delete;
  StreamAccumulator& operator=(const StreamAccumulator&) = delete;

  // Appends a chunk under the budget and limit of a locked or unlocked feed.
  void accumulate(std::span<const std::uint8_t> bytes, bool locked);
  // Whether the buffer is empty and would take the chunk whole (neither refused nor trimmed).
  bool takes_whole(std::span<const std::uint8_t> bytes, bool locked) const;
  // Drops the first n bytes (all when n is not smaller than what is buffered).
  void consume(std::size_t n);
  std::size_t buffered_len() const;
  // Copies the buffered bytes into `out` (which keeps its capacity from pass to pass).
  void snapshot(std::vector<std::uint8_t>& out) const;
  // Empties the buffer and gives its whole share of the budget back.
  void reset();
  // The bytes of this buffer charged to the budget.
  std::uint64_t counted() const;

private:
  void release_counted(std::uint64_t n);

  const std::shared_ptr<CandidateBudget> budget_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t counted_ = 0;
};

} // namespace qnvx::capture
