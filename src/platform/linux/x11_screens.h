// x11_screens.h - the monitor of the X11 display named by $DISPLAY.
#pragma once

#include "platform/screens.h"

namespace qnvx::platform {

// One monitor per X screen; the work area comes from the window manager's _NET_WORKAREA
// and the scale from the Xft.dpi resource (96 dpi = 1.0). No display: no monitors.
class X11Screens final : public Screens {
public:
  std::vector<Monitor> monitors() const override;
};

} // namespace qnvx::platform
