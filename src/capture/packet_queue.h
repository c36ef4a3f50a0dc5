// packet_queue.h - the bounded queue from the receive loop (the one producer) to the
// dispatch loop (the one consumer): a full queue drops the packet, so the copy of traffic
// never waits.
#pragma once

#include "capture/bounded_queue.h"
#include "capture/captured_packet.h"

namespace qnvx::capture {

inline constexpr std::size_t kCaptureQueueCapacity = 4000;

using PacketQueue = BoundedQueue<CapturedPacket>;

} // namespace qnvx::capture
