#include "shell/ball_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "shell/shell_context.h"
#include "shell/window_geometry.h"
#include "shell/window_shapes.h"

namespace qnvx::shell {

using platform::AppShell;
using platform::Point;
using web_host::CommandArgs;
using web_host::Json;
using web_host::Reply;

namespace {

constexpr double kMinBallSize = 48, kMaxBallSize = 200;

// Within the range of a signed 32-bit integer, the fraction kept.
double within_i32(double v) {
  return std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                    double(std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::optional<Point> ball_position() {
  const ShellContext context = shell_context();
  std::optional<std::array<double, 2>> stored;
  {
    std::shared_lock lock(context.config_mutex);
    stored = context.config.ball_position;
  }
  if (!stored) return std::nullopt;
  return clamp_to_virtual_screen(truncate_to_i32((*stored)[0]), truncate_to_i32((*stored)[1]),
                                 kBallNominalSide);
}

// A position beyond the 32-bit range would come back from the file as one the window can never
// reach, and a non-finite one would make config.json unreadable.
void store_ball_position(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  base::post_ui_job(base::MoveBall{truncate_to_i32(x), truncate_to_i32(y)});
  const std::array<double, 2> kept{within_i32(x), within_i32(y)};
  shell_context().post_settings([kept](base::AppConfig& c) { c.ball_position = kept; });
}

std::uint32_t ball_diameter(std::optional<double> ball_size, double scale) {
  const double size = std::clamp(ball_size.value_or(72.0), kMinBallSize, kMaxBallSize);
  return static_cast<std::uint32_t>(std::clamp(std::round(scale * size), 48.0, 400.0));
}

Reply show_ball_command(const CommandArgs&, AppShell& shell) {
  if (!shell.window_exists("ball")) return Json();
  (void)shell.show("ball");
  const ShellContext context = shell_context();
  bool click_through = false;
  {
    std::shared_lock lock(context.config_mutex);
    click_through = context.config.ball_click_through.value_or(false);
  }
  // A ball that lets clicks through leaves the focus where it is.
  if (!click_through) (void)shell.focus("ball");
  return Json();
}

Reply ball_context_menu_command(const CommandArgs&, AppShell& shell) {
  const ShellContext context = shell_context();
  std::string toggle_keys;
  {
    std::shared_lock lock(context.config_mutex);
    toggle_keys = context.config.hotkey_bindings.toggle;
  }
  std::vector<platform::MenuItem> items{
      {"toggle", context.message_text(context.engine_running() ? "menu.stop" : "menu.start"), true,
       std::move(toggle_keys)},
      {"hide", context.message_text("menu.hide")},
      {"quit", context.message_text("menu.quit")}};
  if (!shell.window_exists("ball"))
    return std::unexpected(context.message_text("err.ball_missing"));
  auto on_menu_event = context.on_menu_event;
  auto shown =
      shell.popup_menu("ball", std::move(items), [&shell, on_menu_event](std::string_view item_id) {
        on_menu_event(shell, item_id);
      });
  if (!shown) return std::unexpected(shown.error());
  return Json();
}

Reply get_ball_position_command(const CommandArgs&, AppShell&) {
  auto at = ball_position();
  if (!at) return Json();
  return Json::array({at->x, at->y});
}

Reply set_ball_position_command(const CommandArgs& args, AppShell&) {
  store_ball_position(args.get<double>(0), args.get<double>(1));
  return Json();
}

Reply set_ball_size_command(const CommandArgs& args, AppShell& shell) {
  const double size = args.get<double>(0);
  if (!std::isfinite(size)) return Json(); // it would reach config.json as null
  const double stored = std::clamp(size, kMinBallSize, kMaxBallSize);
  if (auto saved =
          shell_context().save_settings([stored](base::AppConfig& c) { c.ball_size = stored; });
      !saved)
    return std::unexpected(saved.error());
  if (!shell.window_exists("ball")) return Json();
  const std::uint32_t diameter = ball_diameter(stored, shell.scale_factor("ball").value_or(1.0));
  size_ball(shell, diameter);
  if (auto at = shell.outer_position("ball")) {
    const Point kept = clamp_to_virtual_screen(round_to_i32(at->x), round_to_i32(at->y),
                                               static_cast<std::int32_t>(diameter));
    if (kept.x != at->x || kept.y != at->y) (void)shell.move("ball", kept);
  }
  return Json();
}

Reply set_ball_lock_command(const CommandArgs& args, AppShell& shell) {
  const bool on = args.get<bool>(0);
  auto saved = shell_context().save_and_announce_settings(
      shell, [on](base::AppConfig& c) { c.ball_locked = on; });
  if (!saved) return std::unexpected(saved.error());
  if (base::DEBUG_MODE) base::debug_log("[BALL] lock -> {}", on);
  return Json();
}

} // namespace qnvx::shell
