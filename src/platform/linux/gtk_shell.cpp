// The desktop shell on GTK 3 and WebKitGTK 4.1, on X11.
//
// One GtkWindow with one WebKitWebView per label, all views on one web context, so that
// every page shares one persistent storage. GTK owns the main thread: every call that
// touches GTK runs there, reached from other threads through MainLoop. GTK counts in
// logical pixels (times the window's integer scale factor gives physical ones).

#include <atomic>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "platform/linux/desktop_module.h"
#include "platform/linux/gtk_compat.h"
#include "platform/linux/gtk_services.h"
#include "platform/linux/x11_pointer.h"
#include "platform/shell_common.h"
#include "platform/window_region.h"

namespace qnvx::platform {
namespace {

GdkRGBA gdk_colour(std::optional<Rgba> c) {
  if (!c) return {0, 0, 0, 0};
  return {c->r / 255.0, c->g / 255.0, c->b / 255.0, c->a / 255.0};
}

cairo_region_t* cairo_region(const WindowRegion& region, double scale) {
  cairo_region_t* out = cairo_region_create();
  for (const Rect& r : region_rects(region)) {
    // GDK scales shapes by the window's factor itself.
    const cairo_rectangle_int_t logical{static_cast<int>(std::floor(r.x / scale)),
                                        static_cast<int>(std::floor(r.y / scale)),
                                        static_cast<int>(std::ceil(r.width / scale)),
                                        static_cast<int>(std::ceil(r.height / scale))};
    cairo_region_union_rectangle(out, &logical);
  }
  return out;
}

// What WebKitGTK offers of the browser switches: only the hidden pages' timer rate; the
// others name parts of another engine.
void apply_browser_arguments(WebKitWebView* view, std::string_view arguments) {
  if (arguments.find("--disable-background-timer-throttling") != std::string_view::npos)
    gtk_compat::keep_hidden_page_timers(view);
}

class GtkShell;

struct NativeWindow {
  GtkShell* shell = nullptr;
  std::string label;
  WindowSpec spec;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkCssProvider* css = nullptr;
  int width = 0, height = 0; // logical, as last asked for
  int seen_x = 0, seen_y = 0, seen_width = 0, seen_height = 0;
};

class GtkShell final : public AppShell {
public:
  GtkShell(DesktopShellConfig config, InstallServices install);
  ~GtkShell() override;

  std::expected<int, std::string> run(Setup setup, RunEventHandler on_event) override;
  bool request_exit(int code) override;
  bool dispatch(std::function<void()> work) override { return loop_.post(std::move(work)); }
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
  Tray& tray() override { return tray_; }

  // Signal handlers.
  void report(const WindowEvent& event, bool* keep = nullptr);
  void forget(NativeWindow* w);
  bool allowed(std::string_view uri) const { return uri.starts_with(config_.origin + "/"); }

private:
  // Runs `op` on the main thread with the window, or fails when it does not exist.
  template <typename F, typename R = std::invoke_result_t<F&, NativeWindow&>>
  R with_window(std::string_view label, F&& op) const {
    return loop_.call(
        [&]() -> R {
          auto it = windows_.find(label);
          if (it == windows_.end()) return std::unexpected(no_window(label));
          return op(*it->second);
        },
        R(std::unexpected(MainLoop::ended_error())));
  }
  void apply_size_hints(NativeWindow& w);

  DesktopShellConfig config_;
  InstallServices install_;
  MainLoop loop_;
  GtkTray tray_{loop_};
  GtkFileDialogs dialogs_{loop_};
  GtkMessageBox message_box_{loop_};
  GdkScreens screens_{loop_};
  DisplayClipboard clipboard_{loop_};
  Services replaced_;
  WebKitWebContext* context_ = nullptr;

  mutable std::mutex mutex_; // guards the map's shape (labels), and the handlers
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
  WindowEventHandler window_events_;
  RunEventHandler on_run_event_;
  GtkWidget* popup_ = nullptr; // the menu popped up last; main thread only
  std::optional<int> exit_code_;
  bool ended_ = false;
};

// The colour of the window behind its page; see-through colours need the alpha channel
// that only transparent windows get.
Status paint_window(NativeWindow& w, std::optional<Rgba> colour) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  const bool see_through = !colour || colour->a < 255;
  if (see_through && gdk_visual_get_depth(gtk_widget_get_visual(widget)) != 32)
    return fail(fmt::format("window {} was not made transparent", w.label));
  if (!w.css) {
    w.css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(w.css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const GdkRGBA c = gdk_colour(colour);
  const std::string css = fmt::format("window {{ background-color: rgba({},{},{},{}); }}",
                                      c.red * 255, c.green * 255, c.blue * 255, c.alpha);
  gtk_css_provider_load_from_data(w.css, css.c_str(), -1, nullptr);
  return {};
}

// Waits until the X server has taken the window's queued requests, so that a shape or
// click-through is in force when its call returns.
void settle(const NativeWindow& w) {
  gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(w.window)));
}

int scale_of(const NativeWindow& w) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
}

// Logical pixels from a value in `unit`.
double logical(double v, Unit unit, int scale) {
  return unit == Unit::physical ? v / scale : v;
}

// --- signals --------------------------------------------------------------------------

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w->window, &x, &y);
  gtk_window_get_size(w->window, &width, &height);
  const double s = scale_of(*w);
  if (x != w->seen_x || y != w->seen_y) {
    w->seen_x = x, w->seen_y = y;
    WindowEvent e{w->label, WindowEvent::Kind::moved, {x * s, y * s}, {}};
    w->shell->report(e);
  }
  if (width != w->seen_width || height != w->seen_height) {
    w->seen_width = width, w->seen_height = height;
    WindowEvent e{w->label, WindowEvent::Kind::resized, {}, {width * s, height * s}};
    w->shell->report(e);
  }
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  bool keep = false;
  w->shell->report({w->label, WindowEvent::Kind::close_requested, {}, {}}, &keep);
  return keep; // false lets GTK destroy the window
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  w->shell->report({w->label, WindowEvent::Kind::focus_gained, {}, {}});
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  w->shell->report({w->label, WindowEvent::Kind::focus_lost, {}, {}});
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  w->shell->forget(w);
}

// Pages stay on the bridge: other addresses and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* w = static_cast<NativeWindow*>(data);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && w->shell->allowed(uri))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The pages draw their own menus.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;
}

// --- the shell ------------------------------------------------------------------------

GtkShell::GtkShell(DesktopShellConfig config, InstallServices install)
    : config_(std::move(config)), install_(install) {
  const auto data = config_.storage_dir / "data", cache = config_.storage_dir / "cache";
  context_ = gtk_compat::web_context_new(data.c_str(), cache.c_str());
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  Services mine;
  mine.screens = &screens_;
  mine.message_box = &message_box_;
  mine.file_dialogs = &dialogs_;
  mine.clipboard = &clipboard_;
  replaced_ = install_(mine);
}

GtkShell::~GtkShell() {
  Services back;
  back.screens = replaced_.screens;
  back.message_box = replaced_.message_box;
  back.file_dialogs = replaced_.file_dialogs;
  back.clipboard = replaced_.clipboard;
  install_(back);
  std::vector<GtkWindow*> open;
  {
    std::lock_guard lock(mutex_);
    for (auto& [label, w] : windows_)
      open.push_back(w->window);
  }
  for (GtkWindow* window : open)
    gtk_widget_destroy(GTK_WIDGET(window));
  if (popup_) {
    gtk_widget_destroy(popup_);
    g_object_unref(popup_);
  }
  g_object_unref(context_);
}

std::expected<int, std::string> GtkShell::run(Setup setup, RunEventHandler on_event) {
  {
    std::lock_guard lock(mutex_);
    on_run_event_ = std::move(on_event);
  }
  if (setup) {
    if (auto ok = setup(); !ok) {
      loop_.end();
      return std::unexpected(ok.error());
    }
  }
  gtk_main();
  int code = 0;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    code = exit_code_.value_or(0);
  }
  loop_.end();
  return code;
}

bool GtkShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  if (exit_code_) return true;
  exit_code_ = code;
  return loop_.post([this, code] {
    RunEventHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = on_run_event_;
    }
    if (handler) handler(RunEvent{RunEvent::Kind::exit_requested, code});
    gtk_main_quit();
  });
}

Status GtkShell::emit(std::string_view event, std::string_view payload_json) {
  if (!config_.hooks.broadcast) return {};
  return config_.hooks.broadcast(event, payload_json);
}

void GtkShell::report(const WindowEvent& event, bool* keep) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = window_events_;
  }
  const bool kept = handler && handler(event);
  if (keep) *keep = kept;
}

void GtkShell::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  window_events_ = std::move(handler);
}

void GtkShell::forget(NativeWindow* w) {
  if (w->css) g_object_unref(w->css);
  std::lock_guard lock(mutex_);
  auto it = windows_.find(w->label);
  if (it != windows_.end() && it->second.get() == w) windows_.erase(it);
}

void GtkShell::apply_size_hints(NativeWindow& w) {
  GdkGeometry hints{};
  int mask = 0;
  const int scale = scale_of(w);
  if (!w.spec.resizable) {
    hints.min_width = hints.max_width = w.width;
    hints.min_height = hints.max_height = w.height;
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else if (w.spec.min_size) {
    hints.min_width =
        static_cast<int>(logical(w.spec.min_size->width, w.spec.min_size->unit, scale));
    hints.min_height =
        static_cast<int>(logical(w.spec.min_size->height, w.spec.min_size->unit, scale));
    mask = GDK_HINT_MIN_SIZE;
  }
  gtk_window_set_geometry_hints(w.window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

Status GtkShell::create_window(const WindowSpec& spec) {
  return loop_.call(
      [&]() -> Status {
        {
          std::lock_guard lock(mutex_);
          if (windows_.contains(spec.label)) return fail(label_taken(spec.label));
        }
        auto owned = std::make_unique<NativeWindow>();
        NativeWindow& w = *owned;
        w.shell = this;
        w.label = spec.label;
        w.spec = spec;
        w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        GtkWidget* widget = GTK_WIDGET(w.window);
        gtk_window_set_title(w.window, spec.title.c_str());
        gtk_window_set_decorated(w.window, spec.decorations);
        gtk_window_set_keep_above(w.window, spec.always_on_top);
        gtk_window_set_skip_taskbar_hint(w.window, spec.skip_taskbar);
        gtk_window_set_skip_pager_hint(w.window, spec.skip_taskbar);
        gtk_window_set_focus_on_map(w.window, spec.focus);
        if (spec.transparent) {
          // A window can take an alpha channel only before it is realised.
          if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, visual);
          gtk_widget_set_app_paintable(widget, TRUE);
        }
        const int scale = scale_of(w);
        w.width = static_cast<int>(std::lround(spec.width));
        w.height = static_cast<int>(std::lround(spec.height));
        gtk_window_set_default_size(w.window, w.width, w.height);
        apply_size_hints(w);
        if (spec.position)
          gtk_window_move(w.window,
                          static_cast<int>(logical(spec.position->x, spec.position->unit, scale)),
                          static_cast<int>(logical(spec.position->y, spec.position->unit, scale)));

        w.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
        // Drawn without GL: the windows are small and their pages draw little, while the
        // compositor's GL path, on a display whose GL is Mesa's software rasterizer, cost
        // about three times the processor time for the ball's motion at every frame.
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w.view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        apply_browser_arguments(w.view, spec.browser_arguments);
        const GdkRGBA page = spec.transparent
                                 ? gdk_colour(std::nullopt)
                                 : gdk_colour(spec.background.value_or(Rgba{255, 255, 255, 255}));
        webkit_web_view_set_background_color(w.view, &page);
        // Opaque windows show their colour until the page paints.
        if (spec.background && !spec.transparent) (void)paint_window(w, spec.background);
        gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
        gtk_widget_show(GTK_WIDGET(w.view));

        g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), &w);
        g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), &w);
        g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), &w);
        g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), &w);
        g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), &w);
        g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
        g_signal_connect(w.view, "context-menu", G_CALLBACK(on_context_menu), &w);

        const std::string url = config_.hooks.page_url
                                    ? config_.hooks.page_url(spec.label, spec.page)
                                    : config_.origin + "/" + spec.page;
        webkit_web_view_load_uri(w.view, url.c_str());
        {
          std::lock_guard lock(mutex_);
          windows_.emplace(spec.label, std::move(owned));
        }
        if (spec.visible) gtk_widget_show(widget);
        return {};
      },
      fail(MainLoop::ended_error()));
}

bool GtkShell::window_exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> GtkShell::window_labels() const {
  std::lock_guard lock(mutex_);
  return labels_of(windows_);
}

Status GtkShell::show(std::string_view label) {
  return with_window(label, [](NativeWindow& w) -> Status {
    gtk_widget_show(GTK_WIDGET(w.window));
    return {};
  });
}

Status GtkShell::hide(std::string_view label) {
  return with_window(label, [](NativeWindow& w) -> Status {
    gtk_widget_hide(GTK_WIDGET(w.window));
    return {};
  });
}

Status GtkShell::focus(std::string_view label) {
  return with_window(label, [](NativeWindow& w) -> Status {
    gtk_window_present(w.window);
    return {};
  });
}

Status GtkShell::close(std::string_view label) {
  return with_window(label, [](NativeWindow& w) -> Status {
    gtk_widget_destroy(GTK_WIDGET(w.window)); // forget() drops the record
    return {};
  });
}

Status GtkShell::reload(std::string_view label) {
  return with_window(label, [](NativeWindow& w) -> Status {
    webkit_web_view_reload(w.view);
    return {};
  });
}

// The move follows the pointer until the held button is released; the window manager does
// it where there is one, GDK itself otherwise.
Status GtkShell::start_dragging(std::string_view label) {
  return with_window(label, [](NativeWindow& w) -> Status {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!native || !gtk_widget_get_visible(GTK_WIDGET(w.window)))
      return fail(fmt::format("window {} is not shown", w.label));
    double x = 0, y = 0;
    if (!gtk_compat::pointer_button_held(native, &x, &y))
      return fail("no mouse button is held to drag with");
    gtk_window_begin_move_drag(w.window, GDK_BUTTON_PRIMARY, static_cast<int>(x),
                               static_cast<int>(y), gtk_get_current_event_time());
    return {};
  });
}

std::expected<bool, std::string> GtkShell::is_visible(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> std::expected<bool, std::string> {
    return gtk_widget_get_visible(GTK_WIDGET(w.window));
  });
}

std::expected<bool, std::string> GtkShell::is_minimized(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> std::expected<bool, std::string> {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window));
    return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Status GtkShell::move(std::string_view label, Point p) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    const int s = scale_of(w);
    gtk_window_move(w.window, static_cast<int>(std::lround(logical(p.x, p.unit, s))),
                    static_cast<int>(std::lround(logical(p.y, p.unit, s))));
    return {};
  });
}

Status GtkShell::resize(std::string_view label, Extent e) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    const int s = scale_of(w);
    w.width = std::max(1, static_cast<int>(std::lround(logical(e.width, e.unit, s))));
    w.height = std::max(1, static_cast<int>(std::lround(logical(e.height, e.unit, s))));
    apply_size_hints(w);
    gtk_window_resize(w.window, w.width, w.height);
    return {};
  });
}

std::expected<Point, std::string> GtkShell::outer_position(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> std::expected<Point, std::string> {
    int x = 0, y = 0;
    gtk_window_get_position(w.window, &x, &y);
    const double s = scale_of(w);
    return Point{x * s, y * s, Unit::physical};
  });
}

std::expected<Extent, std::string> GtkShell::inner_size(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> std::expected<Extent, std::string> {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    const double s = scale_of(w);
    return Extent{width * s, height * s, Unit::physical};
  });
}

std::expected<Extent, std::string> GtkShell::outer_size(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> std::expected<Extent, std::string> {
    const double s = scale_of(w);
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (native && gtk_widget_get_mapped(GTK_WIDGET(w.window))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(native, &frame);
      return Extent{frame.width * s, frame.height * s, Unit::physical};
    }
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return Extent{width * s, height * s, Unit::physical};
  });
}

Status GtkShell::set_title(std::string_view label, std::string_view title) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    gtk_window_set_title(w.window, std::string(title).c_str());
    return {};
  });
}

std::expected<std::string, std::string> GtkShell::title(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> std::expected<std::string, std::string> {
    const char* t = gtk_window_get_title(w.window);
    return std::string(t ? t : "");
  });
}

Status GtkShell::set_background(std::string_view label, Surface surface,
                                std::optional<Rgba> colour) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    if (surface == Surface::page) {
      const GdkRGBA c = gdk_colour(colour);
      webkit_web_view_set_background_color(w.view, &c);
      return {};
    }
    return paint_window(w, colour);
  });
}

std::expected<double, std::string> GtkShell::scale_factor(std::string_view label) const {
  return with_window(
      label, [](NativeWindow& w) -> std::expected<double, std::string> { return scale_of(w); });
}

Status GtkShell::set_always_on_top(std::string_view label, bool on) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    gtk_window_set_keep_above(w.window, on);
    return {};
  });
}

// The focus-on-map hint is read when the window is mapped, so it is lifted only for this
// one showing.
Status GtkShell::show_without_focus(std::string_view label) {
  return with_window(label, [](NativeWindow& w) -> Status {
    gtk_window_set_focus_on_map(w.window, FALSE);
    gtk_widget_show(GTK_WIDGET(w.window));
    gtk_window_set_focus_on_map(w.window, w.spec.focus);
    return {};
  });
}

// An empty input shape: the X server hands the window's clicks to what lies below.
Status GtkShell::set_click_through(std::string_view label, bool on) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    cairo_region_t* nothing = on ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(GTK_WIDGET(w.window), nothing);
    if (nothing) cairo_region_destroy(nothing);
    settle(w);
    return {};
  });
}

Status GtkShell::set_region(std::string_view label, const WindowRegion& region) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    if (region.shape == WindowRegion::Shape::none) {
      gtk_widget_shape_combine_region(GTK_WIDGET(w.window), nullptr);
      settle(w);
      return {};
    }
    cairo_region_t* shape = cairo_region(region, scale_of(w));
    gtk_widget_shape_combine_region(GTK_WIDGET(w.window), shape);
    cairo_region_destroy(shape);
    settle(w);
    return {};
  });
}

std::expected<Point, std::string> GtkShell::cursor_position() const {
  return loop_.call(
      []() -> std::expected<Point, std::string> {
        auto at = x11_pointer_position(gdk_display_get_default());
        if (!at) return std::unexpected(std::string("the mouse pointer is on no screen of ours"));
        return Point{double(at->first), double(at->second), Unit::physical};
      },
      std::unexpected(MainLoop::ended_error()));
}

// The menu opens at the pointer as if a right click on the window had asked for it: the
// command that asks comes from a page, long after the click's own event.
Status GtkShell::popup_menu(std::string_view label, std::vector<MenuItem> items,
                            MenuChoice chosen) {
  return with_window(label, [&](NativeWindow& w) -> Status {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!native || !gtk_widget_get_visible(GTK_WIDGET(w.window)))
      return fail(fmt::format("window {} is not shown", w.label));
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(native)));
    double x = 0, y = 0;
    gdk_window_get_device_position_double(native, pointer, &x, &y, nullptr);
    if (popup_) {
      gtk_widget_destroy(popup_);
      g_object_unref(popup_);
    }
    popup_ = make_menu(items, std::move(chosen));
    GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
    click->button.window = GDK_WINDOW(g_object_ref(native));
    click->button.button = GDK_BUTTON_SECONDARY;
    click->button.time = GDK_CURRENT_TIME;
    click->button.x = x;
    click->button.y = y;
    gdk_event_set_device(click, pointer);
    gtk_menu_popup_at_pointer(GTK_MENU(popup_), click);
    gdk_event_free(click); // which drops its reference to the window
    return {};
  });
}

std::atomic<bool> shell_made{false};

} // namespace
} // namespace qnvx::platform

std::expected<std::unique_ptr<qnvx::platform::AppShell>, std::string>
qnvx_make_desktop_shell(qnvx::platform::DesktopShellConfig config, const std::string& display,
                        qnvx::platform::InstallServices install) {
  using namespace qnvx::platform;
  if (shell_made.exchange(true))
    return std::unexpected("the desktop host can start only once per process");
  // Placement, shapes and the keep-above state need X11 (XWayland on a Wayland desktop).
  gdk_set_allowed_backends("x11");
  std::string name = "dps_quenvar", option = "--display=" + display;
  char* args[] = {name.data(), option.data(), nullptr};
  int argc = 2;
  char** argv = args;
  if (!gtk_init_check(&argc, &argv))
    return std::unexpected(fmt::format("cannot open the display {}", display));
  return std::make_unique<GtkShell>(std::move(config), install);
}
