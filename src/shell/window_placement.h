// window_placement.h - placing, shaping and guarding the windows, as start-up and the event
// channel reach it.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>

#include "platform/app_shell.h"

namespace qnvx::shell {

// While set, resizes of "main" are not remembered.
inline std::atomic<bool> MAIN_SIZE_SAVE_SUPPRESSED{false};

// Starts the thread "front-watchdog", which reloads the main page when it stops answering.
void start_front_watchdog();
// Keeps programmatic moves from being remembered for a moment.
void suppress_move_save_briefly();
// Moves the window to a logical position, kept on the virtual screen; errors are ignored.
void place_window(platform::AppShell& shell, std::string_view label, double x, double y);
// Thread bodies started by the setup step. Those that wait first give up, leaving the shell
// untouched, once `stop` is requested.
void ball_region_later(platform::AppShell& shell, std::uint32_t diameter, std::stop_token stop);
void ball_click_through_later(platform::AppShell& shell);
void highlight_click_through_later(platform::AppShell& shell);
void main_size_unsuppress(std::stop_token stop);
void sense_boot_restore_scheduler(platform::AppShell& shell);

// The largest circle centred in a window of this outer size (physical pixels; sizes below
// 1 count as 1).
platform::WindowRegion ball_circle(int width, int height);

// The position (x, y) of a square window of `size` physical pixels, bounded so that it
// lies within the virtual screen give or take 8 pixels on each side; unchanged when the
// system reports no screen.
platform::Point clamp_to_virtual_screen(double x, double y, double size);

} // namespace qnvx::shell
