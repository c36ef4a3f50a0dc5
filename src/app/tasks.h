// tasks.h - the pool on which asynchronous work runs (file dialogs, imports and exports,
// typing chat text), off the main thread.
#pragma once

#include <functional>

namespace qnvx::app {

// Runs `task` on the pool and returns at once; an exception escaping the task is reported
// like one escaping a thread.
void spawn_task(std::function<void()> task);

} // namespace qnvx::app
