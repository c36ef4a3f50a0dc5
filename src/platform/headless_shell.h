// headless_shell.h - the application shell without a display.
//
// Windows are records: every call on them (and every emit) is recorded, and tests read the
// record. Pages are not shown here: any browser loads a window's page_url and reaches the
// back end through the web bridge, exactly as a desktop window would. The tray and the popup
// menus are records too, and tests play the user's clicks, choices and window actions
// through them; the mouse pointer is where a test puts it.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/app_shell.h"

namespace qnvx::platform {

// One recorded call: the window's label ("*" for emits), the operation and its arguments.
struct ShellCall {
  std::string label;
  std::string op;
  std::string detail;
};

struct HeadlessWindow {
  WindowSpec spec;
  std::string url;
  std::string title;
  bool visible = false;
  bool minimized = false;
  Point position; // physical
  Extent size;    // physical
  std::optional<Rgba> window_background;
  std::optional<Rgba> page_background;
  bool always_on_top = false;
  bool click_through = false;
  WindowRegion region;
};

class HeadlessShell;

// Tray icons as records; their calls go to the shell's record under the icon's id.
class HeadlessTray final : public Tray {
public:
  explicit HeadlessTray(HeadlessShell& shell) : shell_(shell) {}
  Status create(const TraySpec& spec, TrayHandlers handlers) override;
  Status set_menu(std::string_view id, std::vector<MenuItem> menu) override;
  bool exists(std::string_view id) const override;

  std::optional<std::vector<MenuItem>> menu(std::string_view id) const;
  // What a left click on the icon, or choosing a menu item, does: the handler runs on the
  // calling thread. False when the icon or the item does not exist, or the item is disabled.
  bool click(std::string_view id);
  bool choose(std::string_view id, std::string_view item_id);

private:
  struct Icon {
    std::vector<MenuItem> menu;
    TrayHandlers handlers;
  };
  std::optional<Icon> icon(std::string_view id) const;

  HeadlessShell& shell_;
  mutable std::mutex mutex_;
  std::map<std::string, Icon, std::less<>> icons_;
};

class HeadlessShell final : public AppShell {
public:
  // What the record keeps of an emit: its event and payload, for a test to read, or the
  // event alone, for a program without a display, which must not hold on to every payload.
  enum class EmitRecord { with_payload, event_only };
  // `scale` is the scale factor every window reports.
  explicit HeadlessShell(ShellHooks hooks, double scale = 1.0,
                         EmitRecord emits = EmitRecord::with_payload);

  std::expected<int, std::string> run(Setup setup, RunEventHandler on_event) override;
  bool request_exit(int code) override;
  bool dispatch(std::function<void()> work) override;
  Status emit(std::string_view event, std::string_view payload_json) override;

  Status create_window(const WindowSpec& spec) override;
  bool window_exists(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status close(std::string_view label) override;
  Status reload(std::string_view label) override;
  Status start_dragging(std::string_view label) override;
  std::expected<bool, std::string> is_visible(std::string_view label) const override;
  std::expected<bool, std::string> is_minimized(std::string_view label) const override;
  Status move(std::string_view label, Point position) override;
  Status resize(std::string_view label, Extent size) override;
  std::expected<Point, std::string> outer_position(std::string_view label) const override;
  std::expected<Extent, std::string> inner_size(std::string_view label) const override;
  std::expected<Extent, std::string> outer_size(std::string_view label) const override;
  Status set_title(std::string_view label, std::string_view title) override;
  std::expected<std::string, std::string> title(std::string_view label) const override;
  Status set_background(std::string_view label, Surface surface,
                        std::optional<Rgba> colour) override;
  std::expected<double, std::string> scale_factor(std::string_view label) const override;
  Status set_always_on_top(std::string_view label, bool on) override;
  Status show_without_focus(std::string_view label) override;
  Status set_click_through(std::string_view label, bool on) override;
  Status set_region(std::string_view label, const WindowRegion& region) override;
  void set_window_event_handler(WindowEventHandler handler) override;
  std::expected<Point, std::string> cursor_position() const override;
  Status popup_menu(std::string_view label, std::vector<MenuItem> items,
                    MenuChoice chosen) override;
  HeadlessTray& tray() override { return tray_; }

  // Puts the pointer there (physical); with none, as at the start, there is no pointer and
  // the question fails.
  void set_cursor_position(std::optional<Point> at);
  // The popup menu still open: the label of its window and its items.
  struct OpenMenu {
    std::string label;
    std::vector<MenuItem> items;
  };
  std::optional<OpenMenu> open_menu() const;
  // What choosing an item of the open menu does: the menu closes and its handler gets the
  // id on the calling thread. False without an open menu, or when the item does not exist or
  // is disabled (the menu then stays open).
  bool choose_menu_item(std::string_view item_id);

  // What the user's action on a window does: the handler sees the event on the calling
  // thread, and a close that it does not prevent closes the window. False when the window
  // does not exist.
  bool send_window_event(const WindowEvent& event);
  // What the user's minimising (on) or restoring (off) of a window does. False when the
  // window does not exist.
  bool set_minimized(std::string_view label, bool on);
  // Every later window creation fails with `reason`, as a display that refuses one does
  // (none: they succeed again).
  void fail_creates_with(std::optional<std::string> reason);

  // The most recent calls (at most kCallsKept, whose details hold at most kRecordBytesKept
  // bytes), oldest first.
  std::vector<ShellCall> calls() const;
  std::optional<HeadlessWindow> window(std::string_view label) const;

  static constexpr std::size_t kCallsKept = 4096;
  // Events carry whole meter snapshots, megabytes each in a large fight.
  static constexpr std::size_t kRecordBytesKept = 16u << 20;

private:
  // Runs `change` on the window under the lock and records the call when it exists.
  Status change(std::string_view label, std::string_view op, std::string detail,
                const std::function<void(HeadlessWindow&)>& change);
  friend class HeadlessTray;
  void record(std::string_view label, std::string_view op, std::string detail);
  void record_locked(std::string_view label, std::string_view op, std::string detail);

  ShellHooks hooks_;
  const double scale_;
  const EmitRecord emits_;
  HeadlessTray tray_{*this};

  mutable std::mutex mutex_;
  std::map<std::string, HeadlessWindow, std::less<>> windows_;
  std::deque<ShellCall> calls_;
  std::size_t record_bytes_ = 0; // of the details in calls_
  WindowEventHandler window_events_;
  std::optional<Point> cursor_;
  std::optional<std::string> create_failure_;
  std::optional<OpenMenu> open_menu_;
  MenuChoice menu_choice_; // of open_menu_

  std::mutex loop_mutex_;
  std::condition_variable loop_wake_;
  std::deque<std::function<void()>> work_; // an empty one marks the requested exit
  std::optional<int> exit_code_;
  bool ended_ = false;
};

} // namespace qnvx::platform
