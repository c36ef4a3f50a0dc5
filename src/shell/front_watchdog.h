// front_watchdog.h - the thread "front-watchdog": reloads the main page once its heartbeat
// (every get_snapshot call, whichever page makes it) has stood still for 12 s while the main
// window is on screen.
//
// One pass a second on the platform clock, after a start delay of 20 s. At most three reloads
// in a row, 10 s or more apart, then one give-up line; the next heartbeat re-arms it. A
// hidden or minimised main window is never reloaded and gets 12 s of grace once it is back;
// a pass that overslept by more than 5 s (the whole process stood still) gives the page a
// fresh 12 s of grace instead. Reloads go through the event channel's ReloadMainPage; every
// line is written whatever the debug mode.
#pragma once

#include <thread>

#include "platform/thread.h"

namespace qnvx::shell {

// Starts the thread; its owner stops it when the event loop has ended. A thread that cannot
// be started is passed over: the result then holds none.
platform::StoppableThread start_front_watchdog();
// The thread's body, until `stop` is requested.
void run_front_watchdog(platform::Stop stop);

} // namespace qnvx::shell
