// front_heartbeat.h - the heartbeat that every get_snapshot call stamps and the front-end
// watchdog reads, on the platform's monotonic clock.
//
// HEARTBEAT_EPOCH is the monotonic instant of the first use, by whichever side comes first.
// FRONT_HEARTBEAT_MS is 0 while get_snapshot was never called, otherwise the whole
// milliseconds from the epoch to the start of the latest call plus 1; sums that would not fit
// stay at the largest value. It is one word, stored and read without a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qnvx::input {

inline std::atomic<std::uint64_t> FRONT_HEARTBEAT_MS{0};

// HEARTBEAT_EPOCH, made on the first call; racing first calls agree on one.
std::chrono::nanoseconds heartbeat_epoch();
// Whole milliseconds from the epoch to now; 0 for an instant before it.
std::uint64_t ms_since_heartbeat_epoch();
// FRONT_HEARTBEAT_MS for a call starting now, in a single store.
void stamp_front_heartbeat();
// Forgets the epoch and the heartbeat, as at the start of the process: for an owner of the
// whole process's state, such as a test.
void reset_front_heartbeat();

} // namespace qnvx::input
