// x11_errors.h - X errors on the program's own connections, which Xlib's default handler
// would answer by ending the process.
//
// The error handler is one for the whole process: the first call puts one in place that drops
// the errors of the connections noted here (a request about a window that has just gone, a
// key another client grabbed first) and hands every other connection's errors to the handler
// there was before. Any thread may call.
#pragma once

#include <X11/Xlib.h>

namespace qnvx::platform {

// From now on (`expected` true) or no longer, errors of requests on `display` change nothing:
// the request's reply reports the failure, and the process goes on.
void expect_x_errors(Display* display, bool expected);

} // namespace qnvx::platform
