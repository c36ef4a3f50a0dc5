// tasks.h - the pool on which asynchronous work runs (file dialogs, imports and exports,
// typing chat text), off the main thread.
#pragma once

#include <functional>

namespace qnvx::app {

// Runs `task` on the pool and returns at once; an exception escaping the task is reported
// like one escaping a thread. The pool is made on first use.
void spawn_task(std::function<void()> task);

// Waits for every task spawned so far and ends the pool's threads; a later spawn_task makes
// a new pool.
void wait_for_tasks();

} // namespace qnvx::app
