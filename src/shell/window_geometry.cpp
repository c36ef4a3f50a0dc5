#include "shell/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/debug_log.h"
#include "platform/services.h"

namespace qnvx::shell {

using platform::AppShell;
using platform::Point;
using platform::Unit;

namespace {

constexpr std::int64_t kSentinelDistance = 200;
constexpr std::int64_t kVisibleEdge = 8;

double at_least_half(double scale) {
  return scale >= 0.5 ? scale : 0.5;
}

// A window's scale factor, at least 0.5; none without the window or its answer.
std::optional<double> floored_scale(const AppShell& shell, std::string_view label) {
  if (!shell.window_exists(label)) return std::nullopt;
  auto scale = shell.scale_factor(label);
  if (!scale) return std::nullopt;
  return at_least_half(*scale);
}

// v within [a, b] whichever way round the bounds come.
std::int64_t clamp_ordered(std::int64_t v, std::int64_t a, std::int64_t b) {
  return std::clamp(v, std::min(a, b), std::max(a, b));
}

// The edge-aligned clamp: a window too large for the screen keeps the screen's first edge.
std::int64_t clamp_within(std::int64_t v, std::int64_t origin, std::int64_t extent,
                          std::int64_t size) {
  return std::clamp(v, origin, std::max(origin, origin + extent - size));
}

// Outer position and size of a window, physical.
struct OuterRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};
std::optional<OuterRect> outer_rect(const AppShell& shell, std::string_view label) {
  if (!shell.window_exists(label)) return std::nullopt;
  auto at = shell.outer_position(label);
  auto size = shell.outer_size(label);
  if (!at || !size) return std::nullopt;
  return OuterRect{round_to_i32(at->x), round_to_i32(at->y), round_to_i32(size->width),
                   round_to_i32(size->height)};
}

// The docking of a window beside the meter; `name` says in the log which window it is for.
Point dock_beside_meter(const AppShell& shell, double w, double h, std::string_view name) {
  const VirtualScreen vs = virtual_screen();
  const auto meter = outer_rect(shell, "meter");
  if (!meter || !vs.usable()) return kFallbackOverlayPosition;
  const double s = window_scale(shell, "meter");
  const std::int64_t gap = round_to_i32(10 * s), wp = round_to_i32(w * s), hp = round_to_i32(h * s);
  const auto& m = *meter;
  std::int64_t x = m.x + m.width + gap, y = m.y;
  if (x + wp > vs.x + vs.width) {
    x = m.x - wp - gap;
    if (x < vs.x) {
      x = m.x;
      y = m.y + m.height + gap;
      if (y + hp > vs.y + vs.height) {
        y = m.y - hp - gap;
        if (y < vs.y) y = m.y; // over the meter rather than off the screen
      }
    }
  }
  x = clamp_within(x, vs.x, vs.width, wp);
  y = clamp_within(y, vs.y, vs.height, hp);
  if (base::DEBUG_MODE)
    base::debug_log("[METER] {} win avoid-float: float=({},{},{}x{}) -> {} phys=({},{},{}x{}) "
                    "scale={}",
                    name, m.x, m.y, m.width, m.height, name, x, y, wp, hp, s);
  return {x / s, y / s, Unit::logical};
}

Point meter_centre(const AppShell& shell, double w, double h) {
  const auto primary = platform::screens().primary();
  if (!primary || primary->area.width <= 0 || primary->area.height <= 0) {
    base::debug_log_str("[OVERLAY-RESET] meter center fallback");
    return kFallbackOverlayPosition;
  }
  double s = meter_scale_factor(shell);
  if (!std::isfinite(s) || s < 0.5) s = 1.0;
  const platform::Rect& a = primary->area;
  const double x = std::round(std::max(a.x + (a.width - w * s) * 0.5, double(a.x)));
  const double y = std::round(std::max(a.y + (a.height - h * s) * 0.5, double(a.y)));
  return {x / s, y / s, Unit::logical};
}

Point skill_beside_meter(const AppShell& shell, double w, double h) {
  if (!window_shown(shell, "meter")) return kFallbackOverlayPosition;
  return dock_beside_meter(shell, w, h, "skill");
}

// The cooldown window sits 10 logical pixels below where a window of its size would dock.
Point below_docked(const AppShell& shell, double w, double h) {
  const Point docked = place_beside_meter(shell, w, h);
  return clamp_to_screen(shell, docked.x, docked.y + h + 10, w, h);
}

struct DefaultRule {
  std::string_view kind;
  Point (*place)(const AppShell&, double w, double h);
};
constexpr DefaultRule kDefaultRules[] = {
    {"meter", meter_centre},      {"skill", skill_beside_meter},
    {"buff", place_beside_meter}, {"sense-buff", place_beside_meter},
    {"sense-cd", below_docked},
};

} // namespace

VirtualScreen virtual_screen() {
  const auto monitors = platform::screens().monitors();
  if (monitors.empty()) return {};
  std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
  std::int64_t right = std::numeric_limits<std::int64_t>::min(), bottom = right;
  for (const auto& m : monitors) {
    left = std::min<std::int64_t>(left, m.area.x);
    top = std::min<std::int64_t>(top, m.area.y);
    right = std::max<std::int64_t>(right, std::int64_t(m.area.x) + m.area.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t(m.area.y) + m.area.height);
  }
  return {left, top, right - left, bottom - top};
}

std::int32_t round_to_i32(double v) {
  return truncate_to_i32(std::round(v));
}

std::int32_t truncate_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= double(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (v >= double(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

bool off_screen_sentinel(const VirtualScreen& vs, double x, double y) {
  if (!vs.usable()) return false;
  return x <= vs.x - kSentinelDistance || y <= vs.y - kSentinelDistance ||
         x >= vs.x + vs.width + kSentinelDistance || y >= vs.y + vs.height + kSentinelDistance;
}

Point keep_partly_on_screen(const VirtualScreen& vs, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h) {
  if (!vs.usable()) return {double(x), double(y), Unit::physical};
  const std::int64_t kx = clamp_ordered(x, vs.x + kVisibleEdge - w, vs.x + vs.width - kVisibleEdge);
  const std::int64_t ky =
      clamp_ordered(y, vs.y + kVisibleEdge - h, vs.y + vs.height - kVisibleEdge);
  return {double(kx), double(ky), Unit::physical};
}

bool window_shown(const AppShell& shell, std::string_view label) {
  if (!shell.window_exists(label)) return false;
  auto visible = shell.is_visible(label);
  return visible && *visible;
}

double window_scale(const AppShell& shell, std::string_view label) {
  return floored_scale(shell, label).value_or(1.0);
}

double meter_scale_factor(const AppShell& shell) {
  if (auto s = floored_scale(shell, "meter")) return *s;
  if (auto s = floored_scale(shell, "main")) return *s;
  return 1.0;
}

Point clamp_to_screen(const AppShell& shell, double x, double y, double w, double h) {
  const double s = window_scale(shell, "meter");
  const VirtualScreen vs = virtual_screen();
  if (!vs.usable()) return {x, y, Unit::logical};
  const std::int64_t wp = round_to_i32(w * s), hp = round_to_i32(h * s);
  const std::int64_t xp = round_to_i32(x * s), yp = round_to_i32(y * s);
  const std::int64_t cx = clamp_within(xp, vs.x, vs.width, wp);
  const std::int64_t cy = clamp_within(yp, vs.y, vs.height, hp);
  if ((cx != xp || cy != yp) && base::DEBUG_MODE)
    base::debug_log("[METER] window pos clamped: ({:.0f},{:.0f}) -> ({:.0f},{:.0f}) for {}x{} "
                    "(screen {}x{} phys)",
                    x, y, cx / s, cy / s, wp, hp, vs.width, vs.height);
  return {cx / s, cy / s, Unit::logical};
}

Point clamp_to_virtual_screen(std::int32_t x, std::int32_t y, std::int32_t size) {
  const VirtualScreen vs = virtual_screen();
  if (!vs.usable()) return {double(x), double(y), Unit::physical};
  const std::int64_t side = std::max(size, 1);
  // max before min: on a screen too small for the side the low bound wins.
  auto bound = [](std::int64_t v, std::int64_t low, std::int64_t high) {
    return std::max(low, std::min(v, high));
  };
  return {double(bound(x, vs.x - kVisibleEdge, vs.x + vs.width + kVisibleEdge - side)),
          double(bound(y, vs.y - kVisibleEdge, vs.y + vs.height + kVisibleEdge - side)),
          Unit::physical};
}

Point place_beside_meter(const AppShell& shell, double w, double h) {
  return dock_beside_meter(shell, w, h, "buff");
}

Point default_overlay_position(const AppShell& shell, std::string_view kind, double w, double h) {
  for (const DefaultRule& rule : kDefaultRules)
    if (rule.kind == kind) return rule.place(shell, w, h);
  return kFallbackOverlayPosition;
}

LogicalSize32 fit_skill_window(std::int32_t w, std::int32_t h) {
  const auto primary = platform::screens().primary();
  if (!primary) return {w, h};
  const double s = at_least_half(primary->scale);
  const std::int64_t screen_w = round_to_i32(primary->area.width / s);
  const std::int64_t screen_h = round_to_i32(primary->area.height / s);
  if (screen_w <= 0 || screen_h <= 0) return {w, h};
  const std::int64_t max_w = std::max<std::int64_t>(screen_w, 1040) - 40;
  const std::int64_t max_h = std::max<std::int64_t>(screen_h, 540) - 80;
  const LogicalSize32 fitted{static_cast<std::int32_t>(std::min<std::int64_t>(w, max_w)),
                             static_cast<std::int32_t>(std::min<std::int64_t>(h, max_h))};
  if (fitted != LogicalSize32{w, h} && base::DEBUG_MODE)
    base::debug_log("[METER] skill win fit screen: {}x{} -> {}x{} (screen {}x{} logical)", w, h,
                    fitted.width, fitted.height, screen_w, screen_h);
  return fitted;
}

bool skill_overlaps_meter(const AppShell& shell) {
  if (!window_shown(shell, "meter")) return false;
  const auto meter = outer_rect(shell, "meter");
  const auto skill = outer_rect(shell, "meter-skill");
  if (!meter || !skill) return false;
  return skill->x < meter->x + meter->width && meter->x < skill->x + skill->width &&
         skill->y < meter->y + meter->height && meter->y < skill->y + skill->height;
}

} // namespace qnvx::shell
