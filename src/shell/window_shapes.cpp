#include "shell/window_shapes.h"

#include <algorithm>
#include <cmath>

#include "base/debug_log.h"
#include "sense/sense_settings.h"
#include "shell/window_geometry.h"

namespace qnvx::shell {

using platform::AppShell;
using platform::WindowRegion;

namespace {

constexpr std::string_view kSenseWindows[] = {"sense-buff", "sense-cd"};

// A window's outer size in whole physical pixels; none when it cannot be read.
std::optional<std::pair<int, int>> outer_pixels(const AppShell& shell, std::string_view label) {
  auto size = shell.outer_size(label);
  if (!size) return std::nullopt;
  return std::pair<int, int>{round_to_i32(size->width), round_to_i32(size->height)};
}

} // namespace

WindowRegion ball_circle(int width, int height) {
  const int w = std::max(width, 1), h = std::max(height, 1), d = std::min(w, h);
  return {WindowRegion::Shape::ellipse, {(w - d) / 2, (h - d) / 2, d, d}, 0};
}

// The extra pixel matches a rounded region's right and bottom edges, which lie outside it.
WindowRegion rounded_region(int width, int height, int radius) {
  const int w = width < 2 ? 2 : width + 1, h = height < 2 ? 2 : height + 1;
  return {WindowRegion::Shape::rounded, {0, 0, w, h}, std::max(radius, 1)};
}

void apply_ball_circle(AppShell& shell, std::string_view label) {
  if (auto size = outer_pixels(shell, label))
    (void)shell.set_region(label, ball_circle(size->first, size->second));
}

void apply_round_corners(AppShell& shell, std::string_view label, int radius) {
  if (auto size = outer_pixels(shell, label))
    (void)shell.set_region(label, rounded_region(size->first, size->second, radius));
}

int corner_radius(const AppShell& shell, std::string_view label) {
  auto scale = shell.scale_factor(label);
  return scale ? std::max(static_cast<int>(std::trunc(10 * *scale)), 1) : 10;
}

void size_ball(AppShell& shell, std::uint32_t diameter) {
  const double side = diameter;
  (void)shell.resize("ball", {side, side, platform::Unit::physical});
  (void)shell.set_region("ball",
                         ball_circle(static_cast<int>(diameter), static_cast<int>(diameter)));
}

void set_click_through(AppShell& shell, std::string_view label, bool on) {
  auto set = shell.set_click_through(label, on);
  if (!base::DEBUG_MODE) return;
  if (set)
    base::debug_log("[CLICKTHROUGH] {} -> {}", label,
                    on ? "ON (clicks pass through)" : "OFF (normal)");
  else
    base::debug_log("[CLICKTHROUGH] {} set_ignore_cursor_events({}) FAILED: {}", label, on,
                    set.error());
}

void show_passive(AppShell& shell, std::string_view label) {
  auto visible = shell.is_visible(label);
  if (!visible || !*visible) (void)shell.show_without_focus(label);
  (void)shell.set_always_on_top(label, true);
}

void raise_sense_windows(AppShell& shell) {
  for (std::string_view label : kSenseWindows) {
    if (!shell.window_exists(label)) continue;
    auto visible = shell.is_visible(label);
    if (visible && *visible) (void)shell.set_always_on_top(label, true);
  }
}

void remember_sense_window(std::string_view kind, bool open) {
  if (std::ranges::find(kSenseWindows, kind) == std::end(kSenseWindows)) return;
  auto flags = sense::set_sense_open_flags(kind == "sense-buff", open, kind == "sense-cd");
  if (!base::DEBUG_MODE) return;
  if (flags)
    base::debug_log("[SENSE] remember open={} kind={} -> enabled={} buff={} cd={}", open, kind,
                    flags->enabled, flags->buffEnabled, flags->cdEnabled);
  else
    base::debug_log("[SENSE] remember open={} kind={} FAILED: {}", open, kind, flags.error());
}

} // namespace qnvx::shell
