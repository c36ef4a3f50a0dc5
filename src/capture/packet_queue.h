// packet_queue.h - the bounded queue from the receive loop (the one producer) to the
// dispatch loop (the one consumer).
//
// A full queue refuses the new packet at once, so the copy of traffic never waits; the
// consumer waits for packets with a time-out so that it notices a stop. Closing the queue
// (when its consumer stops) wakes the consumer at once and refuses every later packet.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "capture/captured_packet.h"

namespace qnvx::capture {

inline constexpr std::size_t kCaptureQueueCapacity = 4000;

class PacketQueue {
public:
  // No capacity: unbounded.
  explicit PacketQueue(std::optional<std::size_t> capacity) : capacity_(capacity) {}

  // Appends the packet; false (the packet is discarded) when the queue is full or closed.
  // Never waits.
  bool try_send(CapturedPacket packet);
  // The oldest packet; waits for one, without a time-out for as long as it takes, with one
  // up to that long (real time: this bounds a blocked wait, it times no rule). None on
  // time-out, or when the queue is closed and empty.
  std::optional<CapturedPacket> recv_timeout(std::optional<std::chrono::nanoseconds> timeout);
  std::size_t depth() const;
  void close();

private:
  const std::optional<std::size_t> capacity_;
  mutable std::mutex mutex_;
  std::deque<CapturedPacket> packets_;
  bool closed_ = false;
  std::condition_variable not_empty_;
};

} // namespace qnvx::capture
