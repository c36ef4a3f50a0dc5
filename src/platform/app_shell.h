// app_shell.h - the desktop application shell: one event loop, windows by label, events
// to every page, and the exit request.
//
// Each window shows one page of the program, served by the web bridge. Window and tray work
// happens on the main thread (the thread inside run()). Every call may come from any thread:
// a window or tray call from another thread is carried to the main thread and waits for it
// there, so its caller must hold nothing the main thread waits for. dispatch() queues work
// for the main thread without waiting.
//
// Implementations: the headless host (windows are records, every call is recorded; pages
// connect through the bridge from any browser) and, where a display exists, the desktop host
// (desktop_shell.h).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screens.h" // Rect
#include "platform/status.h"
#include "platform/tray.h"

namespace qnvx::platform {

enum class Unit { logical, physical };

struct Point {
  double x = 0;
  double y = 0;
  Unit unit = Unit::physical;
  bool operator==(const Point&) const = default;
};

struct Extent {
  double width = 0;
  double height = 0;
  Unit unit = Unit::physical;
  bool operator==(const Extent&) const = default;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// Which surface a background colour applies to: the native window or the page view in it.
enum class Surface { window, page };

// How a window is created; sizes in logical pixels.
struct WindowSpec {
  std::string label;
  std::string page; // path of the page below the bridge's root, such as "meter.html"
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<Extent> min_size;
  std::optional<Point> position;
  std::optional<Rgba> background; // none: the page paints everything
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;
  bool shadow = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool file_drop = true; // files dropped on the page reach it
  // Switches for the page's browser engine, as one command-line text; an engine applies
  // those it offers and passes over the rest.
  std::string browser_arguments;
};

// The shape of a window: everything, an ellipse inside `bounds`, or `bounds` with corners
// rounded by `radius`. Physical pixels from the window's outer top-left corner; what lies
// outside neither shows nor takes the mouse.
struct WindowRegion {
  enum class Shape { none, ellipse, rounded };
  Shape shape = Shape::none;
  Rect bounds;
  int radius = 0;
  bool operator==(const WindowRegion&) const = default;
};

// What the user did to a window. Positions and sizes are physical pixels.
struct WindowEvent {
  enum class Kind { moved, resized, close_requested, focus_gained, focus_lost };
  std::string label;
  Kind kind = Kind::moved;
  Point position; // moved: the outer top-left corner
  Extent size;    // resized: the inner size
};
// Runs on the main thread. For close_requested, true keeps the window (the close is
// prevented); the value means nothing for the other kinds.
using WindowEventHandler = std::function<bool(const WindowEvent&)>;

// What a shell needs from its owner: the address of each page, and the delivery of events
// to every connected page.
struct ShellHooks {
  std::function<std::string(std::string_view label, std::string_view page)> page_url;
  std::function<Status(std::string_view event, std::string_view payload_json)> broadcast;
};

// The events that the shell's loop sends to the run-event handler.
struct RunEvent {
  enum class Kind { exit_requested };
  Kind kind = Kind::exit_requested;
  int exit_code = 0;
};

class AppShell {
public:
  using Setup = std::function<Status()>;
  using RunEventHandler = std::function<void(const RunEvent&)>;

  virtual ~AppShell() = default;

  // Runs the event loop on the calling thread: setup() once when the loop is ready, then
  // until an exit request; on_event gets the exit-requested event before the loop ends.
  // Gives the requested exit code, or setup's error (the loop then ends at once).
  virtual std::expected<int, std::string> run(Setup setup, RunEventHandler on_event) = 0;
  // Asks the loop to end with this code. False when the loop cannot take it (it has ended).
  virtual bool request_exit(int code) = 0;
  // Runs work on the main thread, in order. False when the loop has ended.
  virtual bool dispatch(std::function<void()> work) = 0;
  // Sends {event, payload} to every page; payload_json is JSON text.
  virtual Status emit(std::string_view event, std::string_view payload_json) = 0;

  // Windows by label.
  virtual Status create_window(const WindowSpec& spec) = 0;
  virtual bool window_exists(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;
  virtual Status close(std::string_view label) = 0;
  virtual Status reload(std::string_view label) = 0;
  virtual Status start_dragging(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_visible(std::string_view label) const = 0;
  // Whether the window is minimised (iconified) now.
  virtual std::expected<bool, std::string> is_minimized(std::string_view label) const = 0;
  virtual Status move(std::string_view label, Point position) = 0;
  virtual Status resize(std::string_view label, Extent size) = 0;
  virtual std::expected<Point, std::string> outer_position(std::string_view label) const = 0;
  virtual std::expected<Extent, std::string> inner_size(std::string_view label) const = 0;
  virtual std::expected<Extent, std::string> outer_size(std::string_view label) const = 0;
  virtual Status set_title(std::string_view label, std::string_view title) = 0;
  virtual std::expected<std::string, std::string> title(std::string_view label) const = 0;
  virtual Status set_background(std::string_view label, Surface surface,
                                std::optional<Rgba> colour) = 0;
  virtual std::expected<double, std::string> scale_factor(std::string_view label) const = 0;
  virtual Status set_always_on_top(std::string_view label, bool on) = 0;
  // Shows the window without taking the keyboard focus from the window that has it.
  virtual Status show_without_focus(std::string_view label) = 0;
  // While on, the window ignores the mouse: clicks reach whatever lies below it.
  virtual Status set_click_through(std::string_view label, bool on) = 0;
  virtual Status set_region(std::string_view label, const WindowRegion& region) = 0;
  // Later calls replace the handler; every window reports to it.
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // Where the mouse pointer is on the screen, physical pixels.
  virtual std::expected<Point, std::string> cursor_position() const = 0;
  // Pops up a menu over the window at the mouse pointer, in place of the one popped up
  // before. The id of the item the user chooses goes to `chosen` on the main thread; a menu
  // closed without a choice gives nothing.
  virtual Status popup_menu(std::string_view label, std::vector<MenuItem> items,
                            MenuChoice chosen) = 0;

  // The notification-area icon with its menu.
  virtual Tray& tray() = 0;
};

} // namespace qnvx::platform
