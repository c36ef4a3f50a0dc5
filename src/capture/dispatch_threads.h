// dispatch_threads.h - the two threads behind the stream dispatcher: the dispatch loop, the
// queue's one consumer, and the clean-up loop that prunes idle streams every 30 s.
#pragma once

#include <functional>

#include "capture/stream_dispatcher.h"
#include "platform/stop.h"

namespace qnvx::capture {

using PacketDispatch = std::function<void(DispatcherState& state, LockedStream& locked,
                                          const CapturedPacket& packet, Nanos now)>;

// While running: takes the next packet (waiting at most 50 ms while a stream waits for a
// missing segment, else 1 s) and hands it to `dispatch` with the state mutex held, then gives
// up the gaps of quiet streams (expire_stalled_gaps, at most every 50 ms), both at one
// instant: the packet's, when it was taken in (now less its wait in the queue by the wall
// clock, at most 2 s, never before the previous packet's), or now in a turn without one. A
// turn without a packet whose wait ended more than 50 ms late sweeps nothing: the program
// stood still, and what came meanwhile may not have been taken in yet. An exception thrown
// there costs only that packet; it is reported to the crash log.
void packet_dispatch_loop(const DispatchShared& shared,
                          const PacketDispatch& dispatch = dispatch_packet);

// Until a stop is requested (which ends its wait): every 30 s prunes the streams idle for
// more than 30 s and logs what remains. The dispatcher must outlive it.
void dispatch_cleanup_loop(StreamDispatcher& dispatcher, platform::Stop stop);

} // namespace qnvx::capture
