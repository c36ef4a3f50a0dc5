// ui_job_performer.h - what the event channel's jobs do: emits to the pages, window work on
// the shell's main thread, and the meter, feedback and settings work that jobs hand over.
#pragma once

#include "base/ui_jobs.h"
#include "platform/app_shell.h"

namespace qnvx::app {

// Performs one job as the worker does, on the calling thread (window work goes to the
// shell's main thread and is waited for).
void perform_ui_job(platform::AppShell& shell, base::UiJob job);
// Names this performer to the event channel and starts its worker; later calls change
// nothing.
void start_ui_jobs(platform::AppShell& shell);

} // namespace qnvx::app
