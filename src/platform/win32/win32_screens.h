// win32_screens.h - the desktop's monitors through EnumDisplayMonitors and GetMonitorInfoW.
//
// A monitor is named by its device name ("\\.\DISPLAY1"); its scale is its effective dots
// per inch over 96, from shcore's GetDpiForMonitor where the system has it (1.0 elsewhere).
// The rectangles are physical pixels when the process is aware of each monitor's scale, as
// the window host declares it; before that the system may give scaled ones.
#pragma once

#include "platform/screens.h"

struct tagMONITORINFOEXW;

namespace qnvx::platform {

// The monitor of one GetMonitorInfoW record.
Monitor monitor_of(const tagMONITORINFOEXW& info, unsigned dpi);

class Win32Screens final : public Screens {
public:
  std::vector<Monitor> monitors() const override;
};

} // namespace qnvx::platform
