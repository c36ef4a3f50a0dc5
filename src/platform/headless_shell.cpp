#include "platform/headless_shell.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/shell_common.h"

namespace qnvx::platform {
namespace {

std::string_view unit_name(Unit unit) {
  return unit == Unit::logical ? "logical" : "physical";
}

std::string colour_text(std::optional<Rgba> c) {
  if (!c) return "none";
  return fmt::format("rgba({},{},{},{})", c->r, c->g, c->b, c->a);
}

std::string_view on_off(bool on) {
  return on ? "on" : "off";
}

std::string region_text(const WindowRegion& r) {
  const Rect& b = r.bounds;
  switch (r.shape) {
  case WindowRegion::Shape::none:
    return "none";
  case WindowRegion::Shape::ellipse:
    return fmt::format("ellipse ({},{} {}x{})", b.x, b.y, b.width, b.height);
  case WindowRegion::Shape::rounded:
    return fmt::format("rounded ({},{} {}x{}) r{}", b.x, b.y, b.width, b.height, r.radius);
  }
  return "?";
}

std::string menu_text(const std::vector<MenuItem>& menu) {
  std::vector<std::string> items;
  for (const auto& item : menu)
    items.push_back(item.id + "=" + item.text +
                    (item.accelerator.empty() ? "" : " [" + item.accelerator + "]") +
                    (item.enabled ? "" : " (disabled)"));
  return fmt::format("{}", fmt::join(items, ", "));
}

// Whether the menu has an enabled item of this id.
bool choosable(const std::vector<MenuItem>& menu, std::string_view item_id) {
  auto item = std::ranges::find(menu, item_id, &MenuItem::id);
  return item != menu.end() && item->enabled;
}

} // namespace

HeadlessShell::HeadlessShell(ShellHooks hooks, double scale, EmitRecord emits)
    : hooks_(std::move(hooks)), scale_(scale), emits_(emits) {}

std::expected<int, std::string> HeadlessShell::run(Setup setup, RunEventHandler on_event) {
  if (setup) {
    if (auto ok = setup(); !ok) {
      std::lock_guard lock(loop_mutex_);
      ended_ = true;
      return std::unexpected(ok.error());
    }
  }
  std::unique_lock lock(loop_mutex_);
  for (;;) {
    loop_wake_.wait(lock, [&] { return !work_.empty(); });
    auto work = std::move(work_.front());
    work_.pop_front();
    if (work) {
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    const int code = *exit_code_;
    lock.unlock();
    if (on_event) on_event(RunEvent{RunEvent::Kind::exit_requested, code});
    lock.lock();
    ended_ = true;
    work_.clear();
    return code;
  }
}

// Both callers finish with the shell before they let go of the loop's lock: once the loop
// has seen the request it may end, and the shell may be gone.
// The exit comes after the work queued before it and ahead of any queued later, as the
// desktop host's does: work that keeps queueing more cannot hold it off.
bool HeadlessShell::request_exit(int code) {
  std::lock_guard lock(loop_mutex_);
  if (ended_) return false;
  if (!exit_code_) {
    exit_code_ = code;
    work_.emplace_back(); // empty: the exit's place in the queue
  }
  record("*", "exit", std::to_string(code));
  loop_wake_.notify_all();
  return true;
}

bool HeadlessShell::dispatch(std::function<void()> work) {
  std::lock_guard lock(loop_mutex_);
  if (ended_) return false;
  if (!work) return true; // nothing to run; an empty entry would read as the exit
  work_.push_back(std::move(work));
  loop_wake_.notify_all();
  return true;
}

Status HeadlessShell::emit(std::string_view event, std::string_view payload_json) {
  record("*", "emit",
         emits_ == EmitRecord::with_payload ? fmt::format("{} {}", event, payload_json)
                                            : std::string(event));
  if (!hooks_.broadcast) return {};
  return hooks_.broadcast(event, payload_json);
}

void HeadlessShell::record(std::string_view label, std::string_view op, std::string detail) {
  std::lock_guard lock(mutex_);
  record_locked(label, op, std::move(detail));
}

void HeadlessShell::record_locked(std::string_view label, std::string_view op, std::string detail) {
  record_bytes_ += detail.size();
  calls_.push_back({std::string(label), std::string(op), std::move(detail)});
  // The newest call stays, however large.
  while (calls_.size() > kCallsKept || (calls_.size() > 1 && record_bytes_ > kRecordBytesKept)) {
    record_bytes_ -= calls_.front().detail.size();
    calls_.pop_front();
  }
}

Status HeadlessShell::change(std::string_view label, std::string_view op, std::string detail,
                             const std::function<void(HeadlessWindow&)>& apply) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(no_window(label));
  apply(it->second);
  record_locked(label, op, std::move(detail));
  return {};
}

Status HeadlessShell::create_window(const WindowSpec& spec) {
  HeadlessWindow w;
  w.spec = spec;
  w.url = hooks_.page_url ? hooks_.page_url(spec.label, spec.page) : spec.page;
  w.title = spec.title;
  w.visible = spec.visible;
  w.window_background = spec.background;
  w.size = {spec.width * scale_, spec.height * scale_, Unit::physical};
  if (spec.position) {
    const double f = spec.position->unit == Unit::logical ? scale_ : 1.0;
    w.position = {spec.position->x * f, spec.position->y * f, Unit::physical};
  }
  std::lock_guard lock(mutex_);
  if (create_failure_) {
    // Seen in the calls too, so a test knows the attempt was made before it lifts the failure.
    record_locked(spec.label, "failed_create", spec.page);
    return fail(*create_failure_);
  }
  if (windows_.contains(spec.label)) return fail(label_taken(spec.label));
  windows_.emplace(spec.label, std::move(w));
  record_locked(spec.label, "create", spec.page);
  return {};
}

void HeadlessShell::fail_creates_with(std::optional<std::string> reason) {
  std::lock_guard lock(mutex_);
  create_failure_ = std::move(reason);
}

bool HeadlessShell::window_exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> HeadlessShell::window_labels() const {
  std::lock_guard lock(mutex_);
  return labels_of(windows_);
}

Status HeadlessShell::show(std::string_view label) {
  return change(label, "show", "", [](HeadlessWindow& w) { w.visible = true; });
}

Status HeadlessShell::hide(std::string_view label) {
  return change(label, "hide", "", [](HeadlessWindow& w) { w.visible = false; });
}

Status HeadlessShell::focus(std::string_view label) {
  return change(label, "focus", "", [](HeadlessWindow&) {});
}

Status HeadlessShell::reload(std::string_view label) {
  return change(label, "reload", "", [](HeadlessWindow&) {});
}

Status HeadlessShell::start_dragging(std::string_view label) {
  return change(label, "start_dragging", "", [](HeadlessWindow&) {});
}

Status HeadlessShell::close(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(no_window(label));
  windows_.erase(it);
  record_locked(label, "close", "");
  return {};
}

std::expected<bool, std::string> HeadlessShell::is_visible(std::string_view label) const {
  auto w = window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->visible;
}

std::expected<bool, std::string> HeadlessShell::is_minimized(std::string_view label) const {
  auto w = window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->minimized;
}

bool HeadlessShell::set_minimized(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  it->second.minimized = on;
  return true;
}

Status HeadlessShell::move(std::string_view label, Point p) {
  const double f = p.unit == Unit::logical ? scale_ : 1.0;
  return change(label, "move", fmt::format("({},{}) {}", p.x, p.y, unit_name(p.unit)),
                [&](HeadlessWindow& w) {
                  w.position = {p.x * f, p.y * f, Unit::physical};
                });
}

Status HeadlessShell::resize(std::string_view label, Extent e) {
  const double f = e.unit == Unit::logical ? scale_ : 1.0;
  return change(label, "resize", fmt::format("{}x{} {}", e.width, e.height, unit_name(e.unit)),
                [&](HeadlessWindow& w) {
                  w.size = {e.width * f, e.height * f, Unit::physical};
                });
}

std::expected<Extent, std::string> HeadlessShell::outer_size(std::string_view label) const {
  return inner_size(label); // a record has no frame
}

std::expected<Point, std::string> HeadlessShell::outer_position(std::string_view label) const {
  auto w = window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->position;
}

std::expected<Extent, std::string> HeadlessShell::inner_size(std::string_view label) const {
  auto w = window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->size;
}

Status HeadlessShell::set_title(std::string_view label, std::string_view title) {
  return change(label, "set_title", std::string(title),
                [&](HeadlessWindow& w) { w.title = std::string(title); });
}

std::expected<std::string, std::string> HeadlessShell::title(std::string_view label) const {
  auto w = window(label);
  if (!w) return std::unexpected(no_window(label));
  return w->title;
}

Status HeadlessShell::set_background(std::string_view label, Surface surface,
                                     std::optional<Rgba> colour) {
  const bool page = surface == Surface::page;
  return change(
      label, page ? "set_page_background" : "set_background", colour_text(colour),
      [&](HeadlessWindow& w) { (page ? w.page_background : w.window_background) = colour; });
}

std::expected<double, std::string> HeadlessShell::scale_factor(std::string_view label) const {
  if (!window_exists(label)) return std::unexpected(no_window(label));
  return scale_;
}

Status HeadlessShell::set_always_on_top(std::string_view label, bool on) {
  return change(label, "set_always_on_top", std::string(on_off(on)),
                [&](HeadlessWindow& w) { w.always_on_top = on; });
}

Status HeadlessShell::show_without_focus(std::string_view label) {
  return change(label, "show_without_focus", "", [](HeadlessWindow& w) { w.visible = true; });
}

Status HeadlessShell::set_click_through(std::string_view label, bool on) {
  return change(label, "set_click_through", std::string(on_off(on)),
                [&](HeadlessWindow& w) { w.click_through = on; });
}

Status HeadlessShell::set_region(std::string_view label, const WindowRegion& region) {
  return change(label, "set_region", region_text(region),
                [&](HeadlessWindow& w) { w.region = region; });
}

void HeadlessShell::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  window_events_ = std::move(handler);
}

std::expected<Point, std::string> HeadlessShell::cursor_position() const {
  std::lock_guard lock(mutex_);
  if (!cursor_) return std::unexpected(std::string("no mouse pointer on the headless host"));
  return *cursor_;
}

void HeadlessShell::set_cursor_position(std::optional<Point> at) {
  std::lock_guard lock(mutex_);
  cursor_ = at;
}

Status HeadlessShell::popup_menu(std::string_view label, std::vector<MenuItem> items,
                                 MenuChoice chosen) {
  std::string text = menu_text(items);
  return change(label, "popup_menu", std::move(text), [&](HeadlessWindow&) {
    open_menu_ = OpenMenu{std::string(label), std::move(items)};
    menu_choice_ = std::move(chosen);
  });
}

std::optional<HeadlessShell::OpenMenu> HeadlessShell::open_menu() const {
  std::lock_guard lock(mutex_);
  return open_menu_;
}

bool HeadlessShell::choose_menu_item(std::string_view item_id) {
  MenuChoice chosen;
  {
    std::lock_guard lock(mutex_);
    if (!open_menu_ || !choosable(open_menu_->items, item_id)) return false;
    open_menu_.reset();
    chosen = std::exchange(menu_choice_, nullptr);
  }
  if (chosen) chosen(item_id);
  return true;
}

bool HeadlessShell::send_window_event(const WindowEvent& event) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(event.label)) return false;
    handler = window_events_;
  }
  const bool keep = handler && handler(event);
  if (event.kind == WindowEvent::Kind::close_requested && !keep) (void)close(event.label);
  return true;
}

Status HeadlessTray::create(const TraySpec& spec, TrayHandlers handlers) {
  {
    std::lock_guard lock(mutex_);
    if (icons_.contains(spec.id)) return fail(tray_id_taken(spec.id));
    icons_.emplace(spec.id, Icon{spec.menu, std::move(handlers)});
  }
  shell_.record(spec.id, "tray_create", menu_text(spec.menu));
  return {};
}

Status HeadlessTray::set_menu(std::string_view id, std::vector<MenuItem> menu) {
  std::string text = menu_text(menu);
  {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(id);
    if (it == icons_.end()) return fail(no_tray_icon(id));
    it->second.menu = std::move(menu);
  }
  shell_.record(id, "tray_set_menu", std::move(text));
  return {};
}

bool HeadlessTray::exists(std::string_view id) const {
  return icon(id).has_value();
}

std::optional<std::vector<MenuItem>> HeadlessTray::menu(std::string_view id) const {
  auto found = icon(id);
  if (!found) return std::nullopt;
  return found->menu;
}

std::optional<HeadlessTray::Icon> HeadlessTray::icon(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  if (it == icons_.end()) return std::nullopt;
  return it->second;
}

bool HeadlessTray::click(std::string_view id) {
  auto found = icon(id);
  if (!found) return false;
  if (found->handlers.left_click) found->handlers.left_click();
  return true;
}

bool HeadlessTray::choose(std::string_view id, std::string_view item_id) {
  auto found = icon(id);
  if (!found || !choosable(found->menu, item_id)) return false;
  if (found->handlers.menu_item) found->handlers.menu_item(item_id);
  return true;
}

std::vector<ShellCall> HeadlessShell::calls() const {
  std::lock_guard lock(mutex_);
  return {calls_.begin(), calls_.end()};
}

std::optional<HeadlessWindow> HeadlessShell::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

} // namespace qnvx::platform
