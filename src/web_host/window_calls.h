// window_calls.h - the calls a page makes on its own window, carried out by the shell.
//
// Operations (args in braces): show, hide, focus, close, reload, startDragging, isVisible,
// outerPosition and innerSize (physical pixels: {x, y} and {width, height}), scaleFactor,
// setPosition {x, y, logical?}, setSize {width, height, logical?}, setTitle {title}, title,
// setAlwaysOnTop {on}, setIgnoreCursorEvents {ignore}.
#pragma once

#include "platform/app_shell.h"
#include "web_host/page_call.h"

namespace qnvx::web_host {

// Runs on the main thread.
Reply run_window_call(platform::AppShell& shell, const PageCall& call);

} // namespace qnvx::web_host
