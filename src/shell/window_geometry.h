// window_geometry.h - where the overlay windows may go: logical and physical pixels, the
// clamps that keep a window reachable on the virtual screen, default positions beside the
// meter, and the fit of the skill window to the screen.
//
// Physical = round(logical × scale); a scale below 0.5 counts as 0.5. The virtual screen is
// the union of every monitor (platform::screens(), read afresh at every call); without a
// monitor every clamp is the identity. Window queries go through the shell, and each
// function falls back as it says when one fails: none of them fails toward its caller.
// Positions returned in logical pixels are Points with Unit::logical.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/app_shell.h"

namespace qnvx::shell {

// The fallback position of every overlay, logical.
inline constexpr platform::Point kFallbackOverlayPosition{160, 140, platform::Unit::logical};

// The bounding box of every monitor, physical pixels.
struct VirtualScreen {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool usable() const { return width >= 1 && height >= 1; }
};
VirtualScreen virtual_screen();

// The nearest whole number, halves away from zero, saturated to a signed 32-bit integer;
// NaN gives 0.
std::int32_t round_to_i32(double v);
// The whole number toward zero, saturated likewise; NaN gives 0.
std::int32_t truncate_to_i32(double v);

// Whether a window at this physical position lies 200 pixels or more beyond an edge of a
// usable screen: where the system parks a minimised window, never a place to remember.
bool off_screen_sentinel(const VirtualScreen& screen, double x, double y);

// The physical position (x, y) of a window of physical size w × h moved, where needed, so
// that at least 8 pixels of it stay on a usable screen in each direction.
platform::Point keep_partly_on_screen(const VirtualScreen& screen, std::int32_t x, std::int32_t y,
                                      std::int32_t w, std::int32_t h);

// Whether the window exists and the shell reports it visible; a failed query counts as hidden.
bool window_shown(const platform::AppShell& shell, std::string_view label);
// The window's scale factor, at least 0.5; 1.0 when it cannot be read.
double window_scale(const platform::AppShell& shell, std::string_view label);
// The meter's scale factor, else the main window's, each at least 0.5; else 1.0.
double meter_scale_factor(const platform::AppShell& shell);
// A logical position at which the whole window (logical size w × h) lies on the virtual
// screen where it fits; one too large is aligned to the left or top edge. Uses the meter's
// scale (1.0 without a meter).
platform::Point clamp_to_screen(const platform::AppShell& shell, double x, double y, double w,
                                double h);
// The physical position of a square window of side `size` (at least 1), bounded so that it
// leaves the virtual screen by at most 8 pixels on each side; a screen too small for that
// puts it at the top-left margin.
platform::Point clamp_to_virtual_screen(std::int32_t x, std::int32_t y, std::int32_t size);
// Where a window of logical size w × h docks beside the meter without covering it: right,
// else left, else below, else above, else on the meter's own corner; then clamped to the
// screen. (160, 140) without a readable meter or a usable screen.
platform::Point place_beside_meter(const platform::AppShell& shell, double w, double h);
// The default logical position of an overlay kind ("meter", "skill", "buff", "sense-buff",
// "sense-cd"; any other kind gets (160, 140)).
platform::Point default_overlay_position(const platform::AppShell& shell, std::string_view kind,
                                         double w, double h);
// The skill window's logical size limited to the primary monitor: its width to 40 and its
// height to 80 logical pixels less than the monitor's, never below 1000 × 460.
struct LogicalSize32 {
  std::int32_t width = 0, height = 0;
  bool operator==(const LogicalSize32&) const = default;
};
LogicalSize32 fit_skill_window(std::int32_t w, std::int32_t h);
// Whether the skill window and the visible meter overlap with a positive area.
bool skill_overlaps_meter(const platform::AppShell& shell);

} // namespace qnvx::shell
