#include "shell/window_placement.h"

#include <algorithm>
#include <chrono>

#include "base/seams.h"
#include "platform/services.h"

namespace qnvx::shell {

void start_front_watchdog() {
  base::note_seam("start_front_watchdog");
}
void suppress_move_save_briefly() {
  base::note_seam("suppress_move_save_briefly");
}

void place_window(platform::AppShell& shell, std::string_view label, double x, double y) {
  suppress_move_save_briefly();
  (void)shell.move(label, {x, y, platform::Unit::logical});
}

// The window system reports the new size in its own time, so the circle is cut for the size
// asked for.
void ball_region_later(platform::AppShell& shell, std::uint32_t diameter, std::stop_token stop) {
  if (!platform::clock().sleep_unless_stopped(std::chrono::milliseconds(400), stop)) return;
  if (!shell.window_exists("ball")) return;
  const double side = diameter;
  (void)shell.resize("ball", {side, side, platform::Unit::physical});
  (void)shell.set_region("ball",
                         ball_circle(static_cast<int>(diameter), static_cast<int>(diameter)));
}

platform::WindowRegion ball_circle(int width, int height) {
  const int w = std::max(width, 1), h = std::max(height, 1), d = std::min(w, h);
  return {platform::WindowRegion::Shape::ellipse, {(w - d) / 2, (h - d) / 2, d, d}, 0};
}
void ball_click_through_later(platform::AppShell&) {
  base::note_seam("ball_click_through_later");
}
void highlight_click_through_later(platform::AppShell&) {
  base::note_seam("highlight_click_through_later");
}

void main_size_unsuppress(std::stop_token stop) {
  if (platform::clock().sleep_unless_stopped(std::chrono::milliseconds(1500), stop))
    MAIN_SIZE_SAVE_SUPPRESSED = false;
}

void sense_boot_restore_scheduler(platform::AppShell&) {
  base::note_seam("sense_boot_restore_scheduler");
}

platform::Point clamp_to_virtual_screen(double x, double y, double size) {
  constexpr double kMargin = 8;
  const auto monitors = platform::screens().monitors();
  if (monitors.empty()) return {x, y, platform::Unit::physical};
  double left = monitors[0].area.x, top = monitors[0].area.y;
  double right = left + monitors[0].area.width, bottom = top + monitors[0].area.height;
  for (const auto& m : monitors) {
    left = std::min<double>(left, m.area.x);
    top = std::min<double>(top, m.area.y);
    right = std::max<double>(right, m.area.x + m.area.width);
    bottom = std::max<double>(bottom, m.area.y + m.area.height);
  }
  if (size < 2) size = 1;
  // A window too large for the screen goes to the top-left margin.
  auto bound = [&](double v, double low, double high) { return std::max(low, std::min(v, high)); };
  return {bound(x, left - kMargin, right - size + kMargin),
          bound(y, top - kMargin, bottom - size + kMargin), platform::Unit::physical};
}

} // namespace qnvx::shell
