#include "shell/overlay_reset.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include <fmt/format.h>

#include "base/debug_log.h"
#include "platform/services.h"
#include "shell/ball_commands.h"
#include "shell/shell_context.h"
#include "shell/window_geometry.h"
#include "shell/window_placement.h"

namespace qnvx::shell {

using platform::AppShell;
using platform::Point;
using platform::Unit;

namespace {

constexpr double kBallEdgeGap = 40; // logical pixels between the ball and the screen's edge

// The window's outer position (physical) when it can be read and is no parking place off the
// screen.
std::optional<Point> position_on_screen(const AppShell& shell, std::string_view label) {
  auto at = shell.outer_position(label);
  if (!at || off_screen_sentinel(virtual_screen(), at->x, at->y)) return std::nullopt;
  return *at;
}

// Puts one open overlay at its default place and remembers that place; false when its size
// cannot be read (it is then left where it is).
bool reset_overlay(AppShell& shell, const ShellContext& context, const OverlayWindow& overlay) {
  const std::string_view label = overlay.label;
  const double s = window_scale(shell, label);
  const auto before = position_on_screen(shell, label);
  auto size = shell.outer_size(label);
  if (!size) {
    base::debug_log("[OVERLAY-RESET] {} outer_size failed, skip reposition", label);
    return false;
  }
  const double w = size->width / s, h = size->height / s;
  Point to = default_overlay_position(shell, overlay.kind, w, h);
  if (overlay.kind == "skill") to = clamp_to_screen(shell, to.x, to.y, w, h);
  place_window(shell, label, to.x, to.y);
  if (auto placed = position_on_screen(shell, label))
    to = {placed->x / s, placed->y / s, Unit::logical};
  if (auto saved = context.save_overlay_pos(label, to.x, to.y); !saved)
    base::debug_log("[OVERLAY-RESET] save {} FAILED: {}", label, saved.error());
  if (before)
    base::debug_log("[OVERLAY-RESET] move label={} from=({:.0f},{:.0f}) to=({:.0f},{:.0f}) logical",
                    label, before->x / s, before->y / s, to.x, to.y);
  else
    base::debug_log("[OVERLAY-RESET] move label={} from=unknown to=({:.0f},{:.0f}) logical", label,
                    to.x, to.y);
  return true;
}

// The ball's physical side: the larger side of its window, else its configured size at the
// scale.
std::int32_t ball_side(const AppShell& shell, const ShellContext& context, double scale) {
  if (auto size = shell.outer_size("ball"); size && std::max(size->width, size->height) > 0)
    return round_to_i32(std::max(size->width, size->height));
  std::optional<double> ball_size;
  {
    std::shared_lock lock(context.config_mutex);
    ball_size = context.config.ball_size;
  }
  return static_cast<std::int32_t>(ball_diameter(ball_size, scale));
}

// The rectangle the ball is put at the right edge of: the primary monitor's, else the virtual
// screen's; none when neither has an area.
std::optional<platform::Rect> ball_screen() {
  if (auto primary = platform::screens().primary();
      primary && primary->area.width > 0 && primary->area.height > 0)
    return primary->area;
  const VirtualScreen vs = virtual_screen();
  if (!vs.usable()) return std::nullopt;
  return platform::Rect{truncate_to_i32(double(vs.x)), truncate_to_i32(double(vs.y)),
                        truncate_to_i32(double(vs.width)), truncate_to_i32(double(vs.height))};
}

// Where the ball goes: gap pixels from the right edge, vertically centred, on the screen.
std::optional<Point> ball_target(std::int32_t side, double scale) {
  auto area = ball_screen();
  if (!area) return std::nullopt;
  const std::int64_t side1 = std::max(side, 1);
  const std::int64_t gap = std::isinf(scale) || scale < 0.5 ? std::int64_t(kBallEdgeGap)
                                                            : round_to_i32(kBallEdgeGap * scale);
  const std::int64_t x =
      std::max<std::int64_t>(area->x + std::int64_t(area->width) - side1 - gap, area->x);
  const std::int64_t y =
      std::max<std::int64_t>(area->y + (std::int64_t(area->height) - side1) / 2, area->y);
  return clamp_to_virtual_screen(truncate_to_i32(double(x)), truncate_to_i32(double(y)), side);
}

// Puts the ball at the right edge and stores that position; whether the settings held a ball
// position before.
bool reset_ball(AppShell& shell, const ShellContext& context) {
  auto ball_scale = shell.scale_factor("ball");
  const double t = ball_scale ? std::max(*ball_scale, 0.5) : meter_scale_factor(shell);
  const std::int32_t side = ball_side(shell, context, t);
  const auto before = position_on_screen(shell, "ball");
  const auto target = ball_target(side, t);
  if (!target)
    base::debug_log_str("[OVERLAY-RESET] ball: no monitor rect (primary+virtual both unusable), "
                        "position cleared only");

  bool had_position = false;
  auto saved = context.save_settings([&](base::AppConfig& c) {
    had_position = c.ball_position.has_value();
    c.ball_position.reset();
    if (target) c.ball_position = {{target->x, target->y}};
  });
  if (!saved) base::debug_log("[OVERLAY-RESET] ball save FAILED: {}", saved.error());
  if (!target) return had_position;

  if (!shell.window_exists("ball")) {
    base::debug_log("[OVERLAY-RESET] ball pos=({},{}) physical (window absent, memory only)",
                    target->x, target->y);
    return had_position;
  }
  suppress_move_save_briefly();
  if (auto moved = shell.move("ball", *target); !moved)
    base::debug_log("[OVERLAY-RESET] ball set_position FAILED: {}", moved.error());
  if (before)
    base::debug_log("[OVERLAY-RESET] ball move from=({},{}) to=({},{}) physical", before->x,
                    before->y, target->x, target->y);
  else
    base::debug_log("[OVERLAY-RESET] ball move from=unknown to=({},{}) physical", target->x,
                    target->y);
  return had_position;
}

} // namespace

web_host::Reply reset_overlay_positions_command(const web_host::CommandArgs&, AppShell& shell) {
  const ShellContext context = shell_context();
  const std::uint64_t generation = advance_move_generations();
  suppress_move_save_briefly();
  const bool cleared = context.forget_overlay_positions().has_value();
  int repositioned = 0;
  for (const OverlayWindow& overlay : OVERLAY_WINDOWS)
    if (shell.window_exists(overlay.label) && reset_overlay(shell, context, overlay))
      ++repositioned;
  suppress_move_save_briefly();
  const bool had_ball_position = reset_ball(shell, context);
  base::debug_log("[OVERLAY-RESET] cleared={} repositioned={} ball={} gen={}",
                  std::size(OVERLAY_WINDOWS), repositioned, had_ball_position ? 1 : 0, generation);
  if (!cleared)
    base::debug_log_str("[OVERLAY-RESET] WARN overlay-pos.json clear FAILED (positions reset for "
                        "this session only)");
  return web_host::Json(fmt::format("已重置 {} 个悬浮窗的位置", repositioned));
}

} // namespace qnvx::shell
