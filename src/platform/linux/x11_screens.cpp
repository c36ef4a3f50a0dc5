#include "platform/linux/x11_screens.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qnvx::platform {
namespace {

double xft_scale(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (!resources) return 1.0;
  std::string_view text(resources);
  constexpr std::string_view key = "Xft.dpi:";
  auto at = text.find(key);
  if (at == std::string_view::npos) return 1.0;
  double dpi = std::strtod(resources + at + key.size(), nullptr);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

std::optional<Rect> net_workarea(Display* display, int screen) {
  Atom atom = XInternAtom(display, "_NET_WORKAREA", True);
  if (atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, RootWindow(display, screen), atom, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (type != XA_CARDINAL || format != 32 || count < 4) return std::nullopt;
  auto* v = reinterpret_cast<long*>(data); // format 32 properties arrive as longs
  return Rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
              static_cast<int>(v[3])};
}

} // namespace

std::vector<Monitor> X11Screens::monitors() const {
  if (!std::getenv("DISPLAY")) return {};
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return {};
  std::vector<Monitor> out;
  const double scale = xft_scale(display.get());
  const int primary = DefaultScreen(display.get());
  for (int s = 0; s < ScreenCount(display.get()); ++s) {
    Monitor m;
    m.name = "screen-" + std::to_string(s);
    m.area = {0, 0, DisplayWidth(display.get(), s), DisplayHeight(display.get(), s)};
    m.work_area = net_workarea(display.get(), s).value_or(m.area);
    m.scale = scale;
    m.primary = s == primary;
    out.push_back(m);
  }
  return out;
}

} // namespace qnvx::platform
