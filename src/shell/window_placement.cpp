#include "shell/window_placement.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "base/debug_log.h"
#include "base/seams.h"
#include "platform/services.h"
#include "shell/delayed_calls.h"
#include "shell/window_geometry.h"
#include "shell/window_shapes.h"

namespace qnvx::shell {

using namespace std::chrono_literals;
using platform::AppShell;
using platform::Point;
using platform::Unit;
using platform::WindowEvent;

namespace {

constexpr auto kOverlaySaveDelay = 600ms;
constexpr auto kMainSizeSaveDelay = 700ms;
constexpr auto kBallSaveDelay = 600ms;
constexpr auto kMoveSaveSuppression = 800ms;
constexpr auto kStartupDelay = 400ms;
constexpr auto kLateCorners = 400ms;
constexpr double kMainMinWidth = 820, kMainMinHeight = 460;
constexpr int kBallFallbackSide = 72;

// One move generation per remembered overlay, in the order of OVERLAY_WINDOWS.
std::array<std::atomic<std::uint64_t>, std::size(OVERLAY_WINDOWS)> overlay_move_gens;
// Every overlay move accepted and every cancellation of them all.
std::atomic<std::uint64_t> overlay_move_count{0};

std::optional<std::size_t> overlay_index(std::string_view label) {
  auto at = std::ranges::find(OVERLAY_WINDOWS, label, &OverlayWindow::label);
  if (at == std::end(OVERLAY_WINDOWS)) return std::nullopt;
  return static_cast<std::size_t>(at - std::begin(OVERLAY_WINDOWS));
}

struct Memory {
  std::shared_ptr<const PlacementStore> store;
  std::shared_ptr<DelayedCalls> calls;
  AppShell* shell = nullptr;
};

std::mutex memory_mutex;
std::optional<Memory> running; // under memory_mutex

std::optional<Memory> running_memory() {
  std::lock_guard lock(memory_mutex);
  return running;
}

// Runs `save` with the store once `delay` has passed, in place of the save still waiting
// under the same key.
void save_later(std::chrono::milliseconds delay, std::string key,
                std::function<void(const PlacementStore&)> save) {
  auto memory = running_memory();
  if (!memory) return;
  memory->calls->after(
      delay, [store = memory->store, save = std::move(save)] { save(*store); }, std::move(key));
}

void save_overlay_position(AppShell& shell, const PlacementStore& store, const std::string& label,
                           std::size_t index, std::uint64_t generation) {
  if (overlay_move_gens[index] != generation || SUPPRESS_MOVE_SAVE) return;
  auto at = shell.outer_position(label);
  auto scale = shell.scale_factor(label);
  if (!at || !scale) return;
  const std::int32_t x = round_to_i32(at->x), y = round_to_i32(at->y);
  if (off_screen_sentinel(virtual_screen(), x, y)) {
    if (base::DEBUG_MODE)
      base::debug_log("[WIN] overlay pos ignored (off-screen sentinel): {} = ({} , {}) phys", label,
                      x, y);
    return;
  }
  const double s = std::max(*scale, 0.5);
  (void)store.save_overlay_pos(label, x / s, y / s);
  if (base::DEBUG_MODE)
    base::debug_log("[WIN] overlay pos remembered: {} = ({:.0f},{:.0f}) logical ({} , {}) phys",
                    label, x / s, y / s, x, y);
}

void save_main_size(AppShell& shell, const PlacementStore& store, std::uint64_t generation) {
  if (MAIN_RESIZE_GEN != generation || MAIN_SIZE_SAVE_SUPPRESSED) return;
  auto size = shell.inner_size("main");
  auto scale = shell.scale_factor("main");
  if (!size || !scale) return;
  const double w = size->width / *scale, h = size->height / *scale;
  if (w < kMainMinWidth || h < kMainMinHeight) return;
  store.save_window_state(w, h);
  if (base::DEBUG_MODE) base::debug_log("[WIN] main size remembered: {:.0f}x{:.0f}", w, h);
}

BallPosSaveOutcome save_ball_with(AppShell& shell, const PlacementStore& store,
                                  std::uint64_t generation) {
  if (BALL_MOVE_GEN != generation) return BallPosSaveOutcome::CancelledNewer;
  if (SUPPRESS_MOVE_SAVE) return BallPosSaveOutcome::CancelledProgrammatic;
  auto at = shell.outer_position("ball");
  if (!at) return BallPosSaveOutcome::Ignored;
  auto size = shell.outer_size("ball");
  const std::int32_t side = size ? round_to_i32(size->width) : kBallFallbackSide;
  if (off_screen_sentinel(virtual_screen(), at->x, at->y)) return BallPosSaveOutcome::Ignored;
  const Point kept = clamp_to_virtual_screen(round_to_i32(at->x), round_to_i32(at->y), side);
  if (auto stored = store.ball_position(); stored && stored->x == kept.x && stored->y == kept.y)
    return BallPosSaveOutcome::Unchanged;
  store.store_ball_position(static_cast<std::int32_t>(kept.x), static_cast<std::int32_t>(kept.y));
  if (base::DEBUG_MODE) base::debug_log("[BALL] pos remembered: ({},{}) phys", kept.x, kept.y);
  return BallPosSaveOutcome::Saved;
}

// --- the reactions to window events, in the order they are checked ------------------------

bool raise_on_focus(AppShell& shell, const WindowEvent&) {
  raise_sense_windows(shell);
  return false;
}

bool shape_ball(AppShell& shell, const WindowEvent& e) {
  apply_ball_circle(shell, e.label);
  return false;
}

bool remember_ball_move(AppShell& shell, const WindowEvent&) {
  if (SUPPRESS_MOVE_SAVE) return false;
  const std::uint64_t generation = ++BALL_MOVE_GEN;
  save_later(kBallSaveDelay, "ball", [&shell, generation](const PlacementStore& store) {
    const BallPosSaveOutcome outcome = save_ball_with(shell, store, generation);
    if ((outcome == BallPosSaveOutcome::CancelledProgrammatic ||
         outcome == BallPosSaveOutcome::Ignored) &&
        base::DEBUG_MODE)
      base::debug_log("[BALL] pos not saved: {} gen={}", outcome_name(outcome), generation);
  });
  return false;
}

bool remember_main_size(AppShell& shell, const WindowEvent&) {
  if (MAIN_SIZE_SAVE_SUPPRESSED) return false;
  const std::uint64_t generation = ++MAIN_RESIZE_GEN;
  save_later(kMainSizeSaveDelay, "main", [&shell, generation](const PlacementStore& store) {
    save_main_size(shell, store, generation);
  });
  return false;
}

// Quitting is the only way the main window goes; a failed hide keeps it all the same.
bool hide_instead_of_close(AppShell& shell, const WindowEvent& e) {
  (void)shell.hide(e.label);
  return true;
}

bool remember_overlay_move(AppShell& shell, const WindowEvent& e) {
  if (SUPPRESS_MOVE_SAVE) return false;
  const std::size_t index = *overlay_index(e.label);
  const std::uint64_t generation = ++overlay_move_gens[index];
  ++overlay_move_count;
  save_later(kOverlaySaveDelay, e.label,
             [&shell, label = e.label, index, generation](const PlacementStore& store) {
               save_overlay_position(shell, store, label, index, generation);
             });
  return false;
}

bool round_on_resize(AppShell& shell, const WindowEvent& e) {
  apply_round_corners(shell, e.label, corner_radius(shell, e.label));
  return false;
}

// A reaction's label; the empty one stands for every remembered overlay.
constexpr std::string_view kAnyOverlay;

struct Reaction {
  std::string_view label;
  WindowEvent::Kind kind;
  bool (*act)(AppShell&, const WindowEvent&);
};
constexpr Reaction kReactions[] = {
    {"main", WindowEvent::Kind::focus_gained, raise_on_focus},
    {"ball", WindowEvent::Kind::resized, shape_ball},
    {"ball", WindowEvent::Kind::moved, remember_ball_move},
    {"main", WindowEvent::Kind::resized, remember_main_size},
    {"main", WindowEvent::Kind::close_requested, hide_instead_of_close},
    {kAnyOverlay, WindowEvent::Kind::moved, remember_overlay_move},
    {"meter-skill", WindowEvent::Kind::resized, round_on_resize},
    {"meter-history", WindowEvent::Kind::resized, round_on_resize},
};

bool reaction_matches(const Reaction& r, const WindowEvent& e) {
  if (r.kind != e.kind) return false;
  return r.label == kAnyOverlay ? overlay_index(e.label).has_value() : r.label == e.label;
}

// Sleeps the start-up delay, then applies click-through; nothing once stopped.
void click_through_later(AppShell& shell, std::string_view label, platform::Stop stop) {
  if (platform::clock().sleep_unless_stopped(kStartupDelay, stop))
    set_click_through(shell, label, true);
}

} // namespace

void start_window_memory(AppShell& shell, PlacementStore store) {
  stop_window_memory();
  {
    std::lock_guard lock(memory_mutex);
    running = Memory{std::make_shared<const PlacementStore>(std::move(store)),
                     std::make_shared<DelayedCalls>("window-memory"), &shell};
  }
  shell.set_window_event_handler(
      [&shell](const WindowEvent& event) { return on_window_event(shell, event); });
}

void stop_window_memory() {
  std::optional<Memory> gone;
  {
    std::lock_guard lock(memory_mutex);
    gone = std::exchange(running, std::nullopt);
  }
  if (!gone) return;
  gone->shell->set_window_event_handler(nullptr);
  gone->calls->stop();
  SUPPRESS_MOVE_SAVE = false; // its clearing timers are gone with the thread
}

bool on_window_event(AppShell& shell, const WindowEvent& event) {
  bool keep = false;
  for (const Reaction& reaction : kReactions)
    if (reaction_matches(reaction, event)) keep = reaction.act(shell, event) || keep;
  return keep;
}

std::uint64_t advance_move_generations() {
  for (auto& generation : overlay_move_gens)
    ++generation;
  ++BALL_MOVE_GEN;
  return ++overlay_move_count;
}

void suppress_move_save_briefly() {
  auto memory = running_memory();
  if (!memory) return;
  SUPPRESS_MOVE_SAVE = true;
  memory->calls->after(kMoveSaveSuppression, [] { SUPPRESS_MOVE_SAVE = false; });
}

void place_window(AppShell& shell, std::string_view label, double x, double y) {
  const double s = window_scale(shell, label);
  auto size = shell.outer_size(label);
  const std::int32_t w = size ? std::max(round_to_i32(size->width), 1) : 1;
  const std::int32_t h = size ? std::max(round_to_i32(size->height), 1) : 1;
  const Point at =
      keep_partly_on_screen(virtual_screen(), round_to_i32(x * s), round_to_i32(y * s), w, h);
  suppress_move_save_briefly();
  (void)shell.move(label, at);
}

std::optional<Point> remembered_position(const AppShell& shell, std::string_view label, double w,
                                         double h) {
  auto memory = running_memory();
  if (!memory) return std::nullopt;
  auto stored = memory->store->load_overlay_pos(label);
  if (!stored) return std::nullopt;
  const double g = meter_scale_factor(shell);
  const Point at = keep_partly_on_screen(
      virtual_screen(), round_to_i32(stored->first * g), round_to_i32(stored->second * g),
      std::max(round_to_i32(w * g), 1), std::max(round_to_i32(h * g), 1));
  return Point{at.x / g, at.y / g, Unit::logical};
}

std::string_view outcome_name(BallPosSaveOutcome outcome) {
  constexpr std::string_view kNames[] = {"Saved", "CancelledNewer", "CancelledProgrammatic",
                                         "Ignored", "Unchanged"};
  return kNames[static_cast<std::size_t>(outcome)];
}

BallPosSaveOutcome save_ball_position(AppShell& shell, std::uint64_t generation) {
  auto memory = running_memory();
  if (!memory) return BallPosSaveOutcome::Ignored;
  return save_ball_with(shell, *memory->store, generation);
}

void round_corners_later(AppShell& shell, std::string label, int radius) {
  auto memory = running_memory();
  if (!memory) return;
  memory->calls->after(kLateCorners, [&shell, label = std::move(label), radius] {
    apply_round_corners(shell, label, radius);
  });
}

void ball_region_later(AppShell& shell, std::uint32_t diameter, platform::Stop stop) {
  if (!platform::clock().sleep_unless_stopped(kStartupDelay, stop)) return;
  if (shell.window_exists("ball")) size_ball(shell, diameter);
}

void ball_click_through_later(AppShell& shell, platform::Stop stop) {
  click_through_later(shell, "ball", stop);
}

void highlight_click_through_later(AppShell& shell, platform::Stop stop) {
  click_through_later(shell, "highlight", stop);
}

void main_size_unsuppress(platform::Stop stop) {
  if (platform::clock().sleep_unless_stopped(1500ms, stop)) MAIN_SIZE_SAVE_SUPPRESSED = false;
}

void sense_boot_restore_scheduler(AppShell&) {
  base::note_seam("sense_boot_restore_scheduler");
}

} // namespace qnvx::shell
