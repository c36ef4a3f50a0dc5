// ball_commands.h - the ball's page commands: showing it, its menu, its remembered position,
// its size and its lock.
//
//   show_ball          none      null; shown, and focused unless clicks pass through it
//   ball_context_menu  none      null, or err.ball_missing or the shell's error: the menu
//                                "toggle" (start or stop, with the toggle hotkey beside it),
//                                "hide", "quit" at the pointer, its choice to the program's
//                                menu handler
//   get_ball_position  none      [x, y] or null: the remembered position, on the screen
//   set_ball_position  x, y      null; the ball moved by the event channel's worker and the
//                                position remembered there, without "config-changed"
//   set_ball_size      size      null or the save's error: 48 to 200 logical pixels, the
//                                window sized, kept on the screen and cut to its circle,
//                                without "config-changed"
//   set_ball_lock      on        null or the save's error; then "config-changed"
//
// The remembered position is physical, kept as the page gave it within the 32-bit range;
// non-finite positions and sizes are ignored. Every window step is best effort.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/app_shell.h"
#include "web_host/command_args.h"

namespace qnvx::shell {

// The ball's nominal side, physical pixels at scale 1: the remembered position is kept on the
// screen for it, and moves keep it there at the ball's scale, whatever size it is given.
inline constexpr std::int32_t kBallNominalSide = 72;

// The remembered position, truncated to whole pixels and kept on the virtual screen for a
// ball of the nominal side; none without one. Also where the ball goes at start.
std::optional<platform::Point> ball_position();
// What set_ball_position does: the ball moved to the position (the event channel's job) and
// the position remembered (written by the worker too). A non-finite coordinate changes
// nothing.
void store_ball_position(double x, double y);
// The ball's physical diameter: its logical size (72 when absent) within 48..200, times the
// scale, rounded, within 48..400.
std::uint32_t ball_diameter(std::optional<double> ball_size, double scale);

web_host::Reply show_ball_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply ball_context_menu_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell);
web_host::Reply get_ball_position_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell);
web_host::Reply set_ball_position_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell);
web_host::Reply set_ball_size_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply set_ball_lock_command(const web_host::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::shell
