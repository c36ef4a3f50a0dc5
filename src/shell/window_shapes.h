// window_shapes.h - what makes the overlays sit on the game: the ball's circle, rounded
// corners, click-through, showing without the focus, the sense windows kept on top, and the
// record of which sense windows are open.
//
// Every operation is best effort: a missing window or a failed shell call leaves the window
// as it was and is at most written to the debug log; none reports an error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/app_shell.h"

namespace qnvx::shell {

// The largest circle centred in a window of this outer size (physical pixels; sizes below
// 1 count as 1).
platform::WindowRegion ball_circle(int width, int height);
// Corners rounded by `radius` (at least 1) over a window of this outer size, one pixel wider
// and taller than the window (2 × 2 below a side of 2).
platform::WindowRegion rounded_region(int width, int height, int radius);

// Cut the window to these shapes for its outer size now; nothing when it cannot be read.
void apply_ball_circle(platform::AppShell& shell, std::string_view label);
void apply_round_corners(platform::AppShell& shell, std::string_view label, int radius);
// The corner radius of a rounded window: 10 logical pixels at its scale, toward zero; 10 when
// the scale cannot be read.
int corner_radius(const platform::AppShell& shell, std::string_view label);
// Sizes the ball to diameter × diameter physical pixels and cuts its circle for that size:
// the window system reports the new size in its own time.
void size_ball(platform::AppShell& shell, std::uint32_t diameter);

// Lets the mouse through the window (on) or not, logging the outcome in debug mode.
void set_click_through(platform::AppShell& shell, std::string_view label, bool on);
// Shows the window, if hidden, without taking the keyboard focus, and keeps it on top.
void show_passive(platform::AppShell& shell, std::string_view label);
// Keeps the visible sense windows on top again.
void raise_sense_windows(platform::AppShell& shell);
// Records the sense window of `kind` ("sense-buff" or "sense-cd"; others are ignored) as open
// or closed in the sense settings, which are saved.
void remember_sense_window(std::string_view kind, bool open);

} // namespace qnvx::shell
