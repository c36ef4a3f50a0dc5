// window_placement.h - remembering where the user puts the windows, and the window work of
// start-up.
//
// While the memory runs (start_window_memory to stop_window_memory), on_window_event is the
// shell's one window-event handler. Each move or resize the user makes raises the window's
// generation and asks for a save once the window has rested; a newer event of the same
// window, the program's own placement (SUPPRESS_MOVE_SAVE, held for 0.8 s by each
// suppress_move_save_briefly) or an off-screen position (where the system parks a minimised
// window) saves nothing:
//
//   the eleven overlays  moved    600 ms  logical position        overlay-pos.json
//   "main"               resized  700 ms  logical inner size      window-state.json, from
//                                                                 820 × 460 up
//   "ball"               moved    600 ms  physical position       ball_position in the
//                                                                 settings, when it changed
//
// Each window has its own generation, so one window's drop never cancels another's save. A
// close request of "main" hides it instead; "main" gaining the focus raises the sense
// windows; the ball and two rounded subwindows are reshaped when resized. Every delay runs on
// the memory's one thread, on the platform clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app_shell.h"
#include "platform/stop.h"

namespace qnvx::shell {

// The overlays with the kinds of their default places: their positions are remembered, and
// start-up restores them and a reset of every position moves them in this order.
struct OverlayWindow {
  std::string_view label;
  std::string_view kind;
};
inline constexpr OverlayWindow OVERLAY_WINDOWS[] = {
    {"meter", "meter"},
    {"meter-buff", "buff"},
    {"meter-skill", "skill"},
    {"meter-pvp", "pvp"},
    {"meter-history", "history"},
    {"meter-aether", "aether"},
    {"highlight", "highlight"},
    {"meter-target", "target"},
    {"meter-pvp-history", "pvp-history"},
    {"sense-buff", "sense-buff"},
    {"sense-cd", "sense-cd"},
};

// Where placements are kept: the settings files and the settings of the application core,
// which the composition root hands over.
struct PlacementStore {
  std::function<std::optional<std::pair<double, double>>(std::string_view label)> load_overlay_pos;
  std::function<Status(std::string_view label, double x, double y)> save_overlay_pos;
  std::function<void(double width, double height)> save_window_state;
  // The remembered ball position (physical), and storing a new one in the settings.
  std::function<std::optional<platform::Point>()> ball_position;
  std::function<void(std::int32_t x, std::int32_t y)> store_ball_position;
};

// While set, move events are not remembered and pending saves give up.
inline std::atomic<bool> SUPPRESS_MOVE_SAVE{false};
// While set, resizes of "main" are not remembered.
inline std::atomic<bool> MAIN_SIZE_SAVE_SUPPRESSED{false};
// Raised by every accepted resize of "main" and move of the ball; they only grow.
inline std::atomic<std::uint64_t> MAIN_RESIZE_GEN{0};
inline std::atomic<std::uint64_t> BALL_MOVE_GEN{0};
// Set once the user has hidden a sense window: the sense windows' restore at start stops
// opening them again from its second attempt on.
inline std::atomic<bool> SENSE_USER_CLOSED{false};

// Starts the memory's thread and makes on_window_event the shell's window-event handler;
// a memory already running is stopped first.
void start_window_memory(platform::AppShell& shell, PlacementStore store);
// Detaches the handler and ends the thread; saves still waiting are dropped.
void stop_window_memory();

// What the memory does with one window event; true when the window is to stay (the close of
// "main" is prevented).
bool on_window_event(platform::AppShell& shell, const platform::WindowEvent& event);
// Cancels every overlay's and the ball's pending save, as a reset of every position does.
// Gives the count of the overlay moves accepted and of these cancellations, this one
// included, which the reset's log line shows.
std::uint64_t advance_move_generations();
// Keeps programmatic moves from being remembered for 0.8 s; each call clears the flag on
// its own timer. Does nothing while the memory does not run.
void suppress_move_save_briefly();
// Moves the window to a logical position (at its own scale), kept at least 8 physical pixels
// on the virtual screen, and keeps the move from being remembered; errors are ignored.
void place_window(platform::AppShell& shell, std::string_view label, double x, double y);
// The remembered logical position of an overlay of logical size w × h, pulled back so that at
// least 8 physical pixels of it stay on the virtual screen; none without one, or while the
// memory does not run.
std::optional<platform::Point> remembered_position(const platform::AppShell& shell,
                                                   std::string_view label, double w, double h);

// What a ball save came to; log lines name the value.
enum class BallPosSaveOutcome { Saved, CancelledNewer, CancelledProgrammatic, Ignored, Unchanged };
std::string_view outcome_name(BallPosSaveOutcome outcome);
// The ball's save once it has rested: refused for a newer move, a programmatic placement, a
// position that cannot be read or lies off the screen (Ignored also while the memory does not
// run), or one equal to the stored position; else the position, clamped to the virtual
// screen, goes to the settings.
BallPosSaveOutcome save_ball_position(platform::AppShell& shell, std::uint64_t generation);

// Cuts the window's rounded corners again 400 ms from now, once the window system has
// settled its first size, on the memory's thread; nothing while the memory does not run.
void round_corners_later(platform::AppShell& shell, std::string label, int radius);
// Thread bodies started by the setup step. Each waits first and gives up, leaving the shell
// untouched, once `stop` is requested.
void ball_region_later(platform::AppShell& shell, std::uint32_t diameter, platform::Stop stop);
void ball_click_through_later(platform::AppShell& shell, platform::Stop stop);
void highlight_click_through_later(platform::AppShell& shell, platform::Stop stop);
void main_size_unsuppress(platform::Stop stop);
void sense_boot_restore_scheduler(platform::AppShell& shell);

} // namespace qnvx::shell
