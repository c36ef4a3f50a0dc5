#include "platform/linux/x11_foreground_windows.h"

#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/linux/x11_errors.h"

namespace qnvx::platform {

struct X11ForegroundWindows::Connection {
  explicit Connection(Display* d)
      : display(d), root(DefaultRootWindow(d)),
        active_window(XInternAtom(d, "_NET_ACTIVE_WINDOW", False)),
        wm_pid(XInternAtom(d, "_NET_WM_PID", False)) {
    // A window asked about may have gone a moment before.
    expect_x_errors(display, true);
  }
  ~Connection() {
    expect_x_errors(display, false);
    XCloseDisplay(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display;
  Window root;
  Atom active_window;
  Atom wm_pid;

  // The first 32-bit item of a property of the window; none when it has no such property (or
  // the window is gone).
  std::optional<unsigned long> property(Window window, Atom name, Atom type) const {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int read = XGetWindowProperty(display, window, name, 0, 1, False, type, &actual, &format,
                                        &items, &after, &data);
    std::optional<unsigned long> value;
    if (read == Success && data && actual == type && format == 32 && items >= 1)
      value = reinterpret_cast<const unsigned long*>(data)[0];
    if (data) XFree(data);
    return value;
  }

  // The window manager's record of the active window; none where no window manager keeps it.
  std::optional<Window> managed_active() const {
    const auto active = property(root, active_window, XA_WINDOW);
    if (!active) return std::nullopt;
    return static_cast<Window>(*active);
  }

  // The child of the root window that holds `window`; 0 when it is no window below the root.
  Window top_level(Window window) const {
    while (window != 0 && window != root) {
      Window root_of = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, window, &root_of, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return window;
      window = parent;
    }
    return 0;
  }

  bool viewable(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
  }
};

X11ForegroundWindows::X11ForegroundWindows(std::string display_name)
    : display_name_(std::move(display_name)) {}
X11ForegroundWindows::~X11ForegroundWindows() = default;

X11ForegroundWindows::Connection* X11ForegroundWindows::connection() {
  if (!opened_) {
    opened_ = true;
    if (Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str()))
      connection_ = std::make_unique<Connection>(display);
  }
  return connection_.get();
}

NativeWindow X11ForegroundWindows::foreground() {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x) return 0;
  if (const auto active = x->managed_active()) return *active;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x->display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  return x->top_level(focus);
}

void X11ForegroundWindows::activate(NativeWindow window) {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x || window == 0) return;
  const auto target = static_cast<Window>(window);
  if (x->managed_active()) {
    // Source 1: a request of an application, which the window manager may turn down.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = target;
    message.xclient.message_type = x->active_window;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(x->display, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
  } else if (x->viewable(target)) {
    XRaiseWindow(x->display, target);
    XSetInputFocus(x->display, target, RevertToParent, CurrentTime);
  }
  XSync(x->display, False);
}

bool X11ForegroundWindows::exists(NativeWindow window) {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  XWindowAttributes attributes;
  return x && window != 0 &&
         XGetWindowAttributes(x->display, static_cast<Window>(window), &attributes) != 0;
}

std::optional<std::uint32_t> X11ForegroundWindows::process_id(NativeWindow window) {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x || window == 0) return std::nullopt;
  const auto pid = x->property(static_cast<Window>(window), x->wm_pid, XA_CARDINAL);
  if (!pid) return std::nullopt;
  return static_cast<std::uint32_t>(*pid);
}

std::uint32_t X11ForegroundWindows::own_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

bool X11ForegroundWindows::shows_caret(NativeWindow) {
  return false;
}

std::optional<bool> X11ForegroundWindows::input_method_open(NativeWindow) {
  return std::nullopt;
}

} // namespace qnvx::platform
