// own_event_channel.h - the process's event channel free for one test's own shell.
//
// The channel is process-wide, and the shell bound to it stays until its owner lets go (an
// earlier test's sink may still be bound): this stops whatever worker runs, so that the test
// starts its own on an empty channel, and stops that one before the test's shell goes
// (declare it after the shell).
#pragma once

#include "base/ui_jobs.h"

namespace qnvx::testing {

struct OwnEventChannel {
  OwnEventChannel() { base::stop_ui_job_worker(); }
  ~OwnEventChannel() { base::stop_ui_job_worker(); }
  OwnEventChannel(const OwnEventChannel&) = delete;
  OwnEventChannel& operator=(const OwnEventChannel&) = delete;
};

} // namespace qnvx::testing
