#include "platform/win32/win32_screens.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

constexpr unsigned kStandardDpi = 96;

Rect rect_of(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// shcore's GetDpiForMonitor, looked up once; the library is kept to the end of the process.
using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
DpiForMonitor dpi_for_monitor() {
  static const DpiForMonitor call = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<DpiForMonitor>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return call;
}

unsigned dpi_of(HMONITOR monitor) {
  constexpr int kEffectiveDpi = 0;
  UINT x = 0;
  UINT y = 0;
  const DpiForMonitor call = dpi_for_monitor();
  if (!call || FAILED(call(monitor, kEffectiveDpi, &x, &y)) || x == 0) return kStandardDpi;
  return x;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, RECT*, LPARAM list) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info))
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(monitor_of(info, dpi_of(monitor)));
  return TRUE;
}

} // namespace

Monitor monitor_of(const MONITORINFOEXW& info, unsigned dpi) {
  Monitor monitor;
  monitor.name = utf8_text(info.szDevice);
  monitor.area = rect_of(info.rcMonitor);
  monitor.work_area = rect_of(info.rcWork);
  if (monitor.work_area.width <= 0 || monitor.work_area.height <= 0)
    monitor.work_area = monitor.area;
  monitor.scale = static_cast<double>(dpi) / kStandardDpi;
  monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  return monitor;
}

std::vector<Monitor> Win32Screens::monitors() const {
  std::vector<Monitor> list;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

} // namespace qnvx::platform
