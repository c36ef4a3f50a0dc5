#include "platform/linux/x11_pointer.h"

#include <gdk/gdkx.h>

namespace qnvx::platform {

std::optional<std::pair<int, int>> x11_pointer_position(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &window_x, &window_y,
                     &buttons))
    return std::nullopt;
  return std::pair{root_x, root_y};
}

} // namespace qnvx::platform
