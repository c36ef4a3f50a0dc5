// capture_supervisor.h - the thread body that keeps the packet capture running.
#pragma once

namespace qnvx::capture {

// Runs for the life of the process once capture is built.
void capture_supervisor();

} // namespace qnvx::capture
