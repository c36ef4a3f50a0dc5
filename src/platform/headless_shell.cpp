#include "platform/headless_shell.h"

#include <fmt/format.h>

namespace qnvx::platform {
namespace {

std::string_view unit_name(Unit unit) {
  return unit == Unit::logical ? "logical" : "physical";
}

std::string no_window(std::string_view label) {
  return fmt::format("window not found: {}", label);
}

std::string colour_text(std::optional<Rgba> c) {
  if (!c) return "none";
  return fmt::format("rgba({},{},{},{})", c->r, c->g, c->b, c->a);
}

} // namespace

HeadlessShell::HeadlessShell(Hooks hooks, double scale) : hooks_(std::move(hooks)), scale_(scale) {}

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
    loop_wake_.wait(lock, [&] { return !work_.empty() || exit_code_; });
    if (!work_.empty()) {
      auto work = std::move(work_.front());
      work_.pop_front();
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
bool HeadlessShell::request_exit(int code) {
  std::lock_guard lock(loop_mutex_);
  if (ended_) return false;
  if (!exit_code_) exit_code_ = code;
  record("*", "exit", std::to_string(code));
  loop_wake_.notify_all();
  return true;
}

bool HeadlessShell::dispatch(std::function<void()> work) {
  std::lock_guard lock(loop_mutex_);
  if (ended_) return false;
  work_.push_back(std::move(work));
  loop_wake_.notify_all();
  return true;
}

Status HeadlessShell::emit(std::string_view event, std::string_view payload_json) {
  record("*", "emit", fmt::format("{} {}", event, payload_json));
  if (!hooks_.broadcast) return {};
  return hooks_.broadcast(event, payload_json);
}

void HeadlessShell::record(std::string_view label, std::string_view op, std::string detail) {
  std::lock_guard lock(mutex_);
  record_locked(label, op, std::move(detail));
}

void HeadlessShell::record_locked(std::string_view label, std::string_view op, std::string detail) {
  if (calls_.size() == kCallsKept) calls_.pop_front();
  calls_.push_back({std::string(label), std::string(op), std::move(detail)});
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
  if (windows_.contains(spec.label))
    return fail(fmt::format("a window with the label {} already exists", spec.label));
  windows_.emplace(spec.label, std::move(w));
  record_locked(spec.label, "create", spec.page);
  return {};
}

bool HeadlessShell::window_exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> HeadlessShell::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& [label, w] : windows_)
    out.push_back(label);
  return out;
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
