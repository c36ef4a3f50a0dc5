// capture_supervisor.h - starting the capture and keeping at it until it runs.
//
// start_capture builds the pipeline: the queue (4000 packets), the capture store, the
// stream dispatcher with its dispatch thread, and the capture with its receive loop and
// watchdog; then the clean-up loop. Every decoding context hands what it decodes to `sink`. The
// supervisor retries a failed start forever, waiting 3 s, then twice as long each time up to 60 s,
// and repairs the driver once when a start fails with error 1450. It ends after the first
// successful start; the capture then stays up for the rest of the process.
#pragma once

#include <memory>

#include "capture/game_events.h"
#include "platform/status.h"

namespace qnvx::capture {

Status start_capture(std::shared_ptr<GameEventSink> sink);

// The thread body that setup starts once.
void capture_supervisor(std::shared_ptr<GameEventSink> sink);

} // namespace qnvx::capture
