#include "platform/linux/gtk_compat.h"
#include "platform/linux/gtk_services.h"

namespace qnvx::platform {
namespace {

Rect physical(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

} // namespace

std::vector<Monitor> GdkScreens::monitors() const {
  return loop_.call(
      [] {
        std::vector<Monitor> out;
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return out;
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
          GdkMonitor* monitor = gdk_display_get_monitor(display, i);
          const int scale = gdk_monitor_get_scale_factor(monitor);
          GdkRectangle area, work;
          gdk_monitor_get_geometry(monitor, &area);
          gdk_monitor_get_workarea(monitor, &work);
          const char* model = gdk_monitor_get_model(monitor);
          Monitor m;
          m.name = model ? model : "monitor-" + std::to_string(i);
          m.area = physical(area, scale);
          m.work_area = physical(work, scale);
          m.scale = scale;
          m.primary = gdk_monitor_is_primary(monitor);
          out.push_back(std::move(m));
        }
        return out;
      },
      std::vector<Monitor>{});
}

} // namespace qnvx::platform
