// x11_pointer.h - where the mouse pointer is on the X11 display that GDK has open.
#pragma once

#include <optional>
#include <utility>

#include <gdk/gdk.h>

namespace qnvx::platform {

// The pointer's position on the root window of its screen, in the display's own (physical)
// pixels; none on a display that is no X11 one, or while the pointer is on another screen.
// On GDK's main thread, which alone uses its connection.
std::optional<std::pair<int, int>> x11_pointer_position(GdkDisplay* display);

} // namespace qnvx::platform
