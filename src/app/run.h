// run.h - the program from its options to the end of its event loop.
#pragma once

#include "app/command_line.h"

namespace qnvx::app {

// Starts the bridge and the shell, opens the main window and runs the event loop; gives the
// process exit code.
int run(const RunOptions& options);

} // namespace qnvx::app
