// The desktop host under an Xvfb of its own: the program's windows as an X11 client sees
// them (title, shape, keep-above state, click-through), a page in a real window reaching
// the bridge and keeping its storage across runs, a screenshot of the desktop in the
// test's output folder, the held keys and mouse buttons as the key engine reads them, and the
// keys and buttons it sends reaching a window, and the hooks withholding a running trigger
// from the focused window. Nothing here touches the user's display.

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chat_scene.h"
#include "engine_scene.h"
#include "input/input_hooks.h"
#include "input/input_workers.h"
#include "loopback_client.h"
#include "platform/linux/x11_foreground_windows.h"
#include "platform/linux/x11_input_hooks.h"
#include "platform/linux/x11_key_output.h"
#include "platform/linux/x11_key_state.h"
#include "temp_dir.h"
#include "wait_until.h"

// Last: Xlib's macros (None, True, Status ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

extern char** environ;

namespace qnvx::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// A child process with its own environment, its output in a file and, when asked, a pipe
// on its standard input; ended with SIGTERM when the object goes.
class Child {
public:
  Child(std::vector<std::string> argv, const std::vector<std::string>& env,
        const std::filesystem::path& output, bool piped_stdin = false) {
    int in[2] = {-1, -1};
    if (piped_stdin && ::pipe(in) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      if (piped_stdin) {
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[1]);
      }
      std::vector<char*> args, vars;
      for (auto& a : argv)
        args.push_back(a.data());
      args.push_back(nullptr);
      for (auto& v : const_cast<std::vector<std::string>&>(env))
        vars.push_back(v.data());
      vars.push_back(nullptr);
      ::execve(args[0], args.data(), vars.data());
      ::_exit(127);
    }
    if (piped_stdin) {
      ::close(in[0]);
      stdin_ = in[1];
    }
  }
  ~Child() {
    close_stdin();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void close_stdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  // The exit code, or none when the process is still running after `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    int status = 0;
    if (!wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit))
      return std::nullopt;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool exited_ = false;
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// This process's environment without any display or user folders, plus `extra`.
std::vector<std::string> clean_env(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    if (var.starts_with("DISPLAY=") || var.starts_with("WAYLAND_DISPLAY=") ||
        var.starts_with("HOME=") || var.starts_with("XDG_"))
      continue;
    out.emplace_back(var);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

struct XWindow {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

class XClient {
public:
  // The server may still be setting up its listening socket when it has told its number,
  // most of all on a loaded machine: the connection is retried for a while.
  explicit XClient(const std::string& name) {
    wait_until([&] { return (display_ = XOpenDisplay(name.c_str())) != nullptr; }, 10s);
    // Windows come and go while the tree is read (the tray icon's, for one); asking about one
    // that just went is no failure of the program.
    XSetErrorHandler([](Display*, XErrorEvent* e) {
      if (e->error_code != BadWindow) std::fprintf(stderr, "X error %d\n", e->error_code);
      return 0;
    });
  }
  ~XClient() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  std::string title(Window w) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display_, w, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"),
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      out.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return out;
  }

  std::vector<Atom> atoms(Window w, const char* property) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(display_, w, atom(property), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      auto* values = reinterpret_cast<Atom*>(data);
      out.assign(values, values + count);
      XFree(data);
    }
    return out;
  }

  // The first top-level window that `wanted` picks; none while there is none.
  std::optional<XWindow>
  first(const std::function<bool(Window, const XWindowAttributes&)>& wanted) const {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(display_, False);
    if (!XQueryTree(display_, root(), &root_return, &parent, &children, &count)) return {};
    std::optional<XWindow> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && wanted(children[i], a))
        found = XWindow{children[i], a.x, a.y, a.width, a.height, a.map_state == IsViewable};
    }
    if (children) XFree(children);
    return found;
  }
  // The top-level window with this title.
  std::optional<XWindow> find(const std::string& wanted) const {
    return first([&](Window w, const XWindowAttributes&) { return title(w) == wanted; });
  }
  // A shown popup menu.
  std::optional<XWindow> popup_menu() const {
    return first([&](Window w, const XWindowAttributes& a) {
      auto types = atoms(w, "_NET_WM_WINDOW_TYPE");
      return a.map_state == IsViewable &&
             std::ranges::find(types, atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")) != types.end();
    });
  }

  std::optional<XWindow> wait_viewable(const std::string& wanted) const {
    std::optional<XWindow> w;
    wait_until([&] {
      w = find(wanted);
      return w && w->viewable;
    });
    return w;
  }

  void click(int x, int y) const {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }

  void point_at(int x, int y) const {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }

  // The colour of one pixel of the screen, as 0xRRGGBB.
  unsigned long pixel(int x, int y) const {
    XImage* image = XGetImage(display_, root(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }

  // The CLIPBOARD selection in the form `target` as its owner hands it over (its text, by
  // default); none without an owner or without an answer within a few seconds.
  std::optional<std::string> clipboard_text(const char* target = "UTF8_STRING") const {
    const Window asker = XCreateSimpleWindow(display_, root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom into = atom("QNVX_CLIPBOARD");
    XConvertSelection(display_, atom("CLIPBOARD"), atom(target), into, asker, CurrentTime);
    XFlush(display_);
    XEvent e;
    std::optional<std::string> out;
    if (wait_until([&] { return XCheckTypedWindowEvent(display_, asker, SelectionNotify, &e); },
                   5s) &&
        e.xselection.property == into) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, asker, into, 0, 1 << 16, True, AnyPropertyType, &type,
                             &format, &count, &after, &data) == Success &&
          data) {
        out.emplace(reinterpret_cast<char*>(data), count);
        XFree(data);
      }
    }
    XDestroyWindow(display_, asker);
    return out;
  }

  // The whole screen as a PNG file.
  bool screenshot(const std::filesystem::path& file) const {
    XWindowAttributes a;
    XGetWindowAttributes(display_, root(), &a);
    XImage* image = XGetImage(display_, root(), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return false;
    FILE* out = std::fopen(file.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = out && png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
      png_init_io(png, out);
      png_set_IHDR(png, info, a.width, a.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      std::vector<png_byte> row(std::size_t(a.width) * 3);
      for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          row[x * 3] = (p >> 16) & 0xFF;
          row[x * 3 + 1] = (p >> 8) & 0xFF;
          row[x * 3 + 2] = p & 0xFF;
        }
        png_write_row(png, row.data());
      }
      png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (out) std::fclose(out);
    XDestroyImage(image);
    return ok;
  }

private:
  Display* display_ = nullptr;
};

// A window of the test's own, below every other, that records the clicks reaching it.
class Catcher {
public:
  explicit Catcher(const XClient& x) : x_(x) {
    XWindowAttributes a;
    XGetWindowAttributes(x.display(), x.root(), &a);
    id_ = XCreateSimpleWindow(x.display(), x.root(), 0, 0, a.width, a.height, 0, 0, 0x202020);
    XSelectInput(x.display(), id_, ButtonPressMask);
    XMapWindow(x.display(), id_);
    XLowerWindow(x.display(), id_);
    XSync(x.display(), False);
  }
  ~Catcher() { XDestroyWindow(x_.display(), id_); }
  bool clicked_within(std::chrono::milliseconds limit) {
    XEvent e;
    return wait_until(
        [&] { return XCheckTypedWindowEvent(x_.display(), id_, ButtonPress, &e) == True; }, limit);
  }

private:
  const XClient& x_;
  Window id_ = 0;
};

class DesktopHost : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::filesystem::create_directories(QNVX_DESKTOP_OUTPUT);
    ASSERT_TRUE(start_xvfb()) << "Xvfb did not tell its display. " << xvfb_report();
  }
  static void TearDownTestSuite() { stop_xvfb(); }

  static bool start_xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    xvfb_ = ::fork();
    if (xvfb_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int log = ::open(xvfb_log().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      ::execl(QNVX_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its number and then a newline, and ends when either write fails:
    // the pipe is read to its end (the server closes it), never closed after the number.
    std::string told;
    char buf[16];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
      if (n > 0)
        told.append(buf, static_cast<std::size_t>(n));
      else if (errno != EINTR)
        break;
    }
    ::close(fds[0]);
    const bool number = told.find('\n') != std::string::npos;
    display_ = number ? ":" + told.substr(0, told.find('\n')) : "(none told)";
    return number;
  }
  static void stop_xvfb() {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
    xvfb_ = -1;
  }

  static std::filesystem::path xvfb_log() {
    return std::filesystem::path(QNVX_DESKTOP_OUTPUT) / "xvfb.log";
  }
  // What a failed connection needs to be understood: whether the server still runs, and
  // what it said.
  static std::string xvfb_report() {
    if (xvfb_ <= 0) return "Xvfb on display " + display_ + " is gone";
    int status = 0;
    const pid_t waited = ::waitpid(xvfb_, &status, WNOHANG);
    std::string state = waited == 0 ? "still running" : "gone";
    if (waited == xvfb_) {
      state = WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status));
      xvfb_ = -1;
    }
    return "Xvfb on display " + display_ + " is " + state + "; it wrote:\n" + read_text(xvfb_log());
  }

  std::vector<std::string> desktop_env() const {
    const auto home = dir_.path() / "home";
    std::filesystem::create_directories(home);
    const auto runtime = dir_.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return clean_env({"DISPLAY=" + display_, "HOME=" + home.string(),
                      "XDG_CONFIG_HOME=" + (home / ".config").string(),
                      "XDG_DATA_HOME=" + (home / ".local/share").string(),
                      "XDG_CACHE_HOME=" + (home / ".cache").string(),
                      "XDG_RUNTIME_DIR=" + runtime.string(), "TMPDIR=" + dir_.path().string(),
                      "NO_AT_BRIDGE=1"});
  }

  // The program on a free port, with its token file and its output in the test's folder.
  std::filesystem::path token_file() const { return dir_ / "token.json"; }
  std::filesystem::path program_log() const { return dir_ / "program.log"; }
  Child start_program(const std::vector<std::string>& extra_env = {}) const {
    auto env = desktop_env();
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return Child({QNVX_PROGRAM, "--web-port", "0", "--token-file", token_file().string()}, env,
                 program_log());
  }

  static inline pid_t xvfb_ = -1;
  static inline std::string display_;
  TempDir dir_;
};

std::unique_ptr<WsClient> connect(const std::filesystem::path& token_file,
                                  const std::string& label) {
  auto saved = Json::parse(read_text(token_file));
  const std::string origin = saved["origin"];
  const auto port = static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
  auto client = WsClient::open(port, "/bridge?label=" + label +
                                         "&token=" + saved["token"].get<std::string>());
  if (!client) throw std::runtime_error(client.error());
  return std::move(*client);
}

TEST_F(DesktopHost, TheProgramsWindowsAreRealShapedAndLetClicksThrough) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const auto token_file = this->token_file();
  const auto log = program_log();
  Child program = start_program();

  auto main = x.wait_viewable("aionTessavo v3.0.53");
  ASSERT_TRUE(main) << read_text(log);
  EXPECT_EQ(main->width, 1030) << "the main window is sized at start";
  EXPECT_EQ(read_text(log).find("no window host"), std::string::npos) << read_text(log);
  EXPECT_TRUE(wait_until([&] { return x.pixel(500, 400) == 0x0c1016; }))
      << "the main page paints its own background";

  auto ball = x.wait_viewable("aionTessavo");
  ASSERT_TRUE(ball);
  int rect_count = 0, ordering = 0;
  XRectangle* rects = nullptr;
  ASSERT_TRUE(wait_until([&] {
    if (rects) XFree(rects);
    rects = XShapeGetRectangles(x.display(), ball->id, ShapeBounding, &rect_count, &ordering);
    return rect_count > 1;
  })) << "the ball gets its circle shortly after start";
  long area = 0;
  bool corner = false, centre = false;
  for (int i = 0; i < rect_count; ++i) {
    const XRectangle& r = rects[i];
    area += long(r.width) * r.height;
    corner |= r.x == 0 && r.y == 0;
    centre |= r.x <= 36 && 36 < r.x + r.width && r.y <= 36 && 36 < r.y + r.height;
  }
  XFree(rects);
  EXPECT_FALSE(corner);
  EXPECT_TRUE(centre);
  EXPECT_NEAR(double(area), std::numbers::pi * 36 * 36, 60);
  auto state = x.atoms(ball->id, "_NET_WM_STATE");
  EXPECT_NE(std::ranges::find(state, x.atom("_NET_WM_STATE_ABOVE")), state.end())
      << "the ball is kept above";

  // The meter, shown by its own page connection beside the main window, first takes a
  // click itself and lets it through once click-through is on. Its page, once loaded, sets
  // the window's click-through from the settings and fits the window's height to what it
  // draws (an empty meter is under 100 px, the window starts at 220); on a loaded machine
  // that can come late, so the test waits for it before it sets anything itself.
  auto meter = connect(token_file, "meter");
  meter->window_call("setPosition", {{"x", 1050}, {"y", 550}});
  meter->window_call("show");
  ASSERT_TRUE(wait_until([&] {
    auto m = x.find("aionTessavo 实时伤害");
    return m && m->viewable && m->x == 1050 && m->y == 550 && m->height != 220;
  })) << "the meter page fits its window";
  // The page fits its window again when its icons and the meter's status come; on a loaded
  // machine that can follow the size set here and replace it, so the size is set again until
  // it holds.
  const auto sized = [&] {
    auto m = x.find("aionTessavo 实时伤害");
    return m && m->width == 200 && m->height == 200;
  };
  const auto set_size_holds = [&] {
    EXPECT_EQ(meter->window_call("setSize", {{"width", 200}, {"height", 200}})["ok"], nullptr);
    if (!wait_until(sized, 3s)) return false;
    std::this_thread::sleep_for(1s);
    return sized();
  };
  ASSERT_TRUE(wait_until(set_size_holds, 30s));
  Catcher catcher(x);
  x.click(1150, 650);
  EXPECT_FALSE(catcher.clicked_within(500ms)) << "the meter takes its own clicks";
  EXPECT_EQ(meter->window_call("setIgnoreCursorEvents", {{"ignore", true}})["ok"], nullptr);
  x.click(1150, 650);
  EXPECT_TRUE(catcher.clicked_within(5s)) << "the click passes through the meter";

  EXPECT_TRUE(x.screenshot(std::filesystem::path(QNVX_DESKTOP_OUTPUT) / "desktop.png"));
  EXPECT_EQ(meter->call("quit_app")["ok"], nullptr);
  EXPECT_EQ(program.wait_exit(15s), 0) << read_text(log);
}

// The ball's menu opens where the pointer is, as a right click's would, and its choice reaches
// the program; the pointer is found over the meter where it is on the display.
TEST_F(DesktopHost, TheBallsMenuOpensAtThePointerAndThePointerIsFoundOverTheMeter) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const auto log = program_log();
  Child program = start_program();
  auto ball = x.wait_viewable("aionTessavo");
  ASSERT_TRUE(ball) << read_text(log);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(token_file()); }));
  auto page = connect(token_file(), "ball");

  x.point_at(ball->x + 30, ball->y + 30);
  EXPECT_EQ(page->call("ball_context_menu")["ok"], nullptr) << read_text(log);
  std::optional<XWindow> menu;
  ASSERT_TRUE(wait_until([&] { return (menu = x.popup_menu()).has_value(); }, 10s))
      << read_text(log);
  EXPECT_NEAR(menu->x, ball->x + 30, 40) << "at the pointer, where the screen has room";
  // Once drawn: its text, and the toggle hotkey beside the first item.
  EXPECT_TRUE(wait_until([&] { return x.pixel(menu->x + menu->width / 2, menu->y + 2) != 0; }));
  EXPECT_TRUE(x.screenshot(std::filesystem::path(QNVX_DESKTOP_OUTPUT) / "ball-menu.png"));
  // Three items of one height: the middle one hides the ball.
  x.click(menu->x + menu->width / 2, menu->y + menu->height / 2);
  EXPECT_TRUE(wait_until([&] {
    auto b = x.find("aionTessavo");
    return b && !b->viewable;
  })) << read_text(log);

  auto meter = connect(token_file(), "meter");
  meter->window_call("setSize", {{"width", 200}, {"height", 200}});
  meter->window_call("setPosition", {{"x", 600}, {"y", 300}});
  meter->window_call("show");
  ASSERT_TRUE(wait_until([&] {
    auto m = x.find("aionTessavo 实时伤害");
    return m && m->viewable && m->x == 600 && m->y == 300;
  }));
  x.point_at(700, 400);
  EXPECT_EQ(page->call("meter_cursor_over_area")["ok"].dump(),
            R"({"overFloat":true,"overSkill":false})");
  x.point_at(100, 100);
  EXPECT_EQ(page->call("meter_cursor_over_area")["ok"].dump(),
            R"({"overFloat":false,"overSkill":false})");
  EXPECT_EQ(page->call("quit_app")["ok"], nullptr);
  EXPECT_EQ(program.wait_exit(15s), 0) << read_text(log);
}

// A subwindow asked for by kind is a real window with its catalogue title, kept above and off
// the task bar; the target window is built without taking the input focus from the window
// that has it (the game's, in use).
TEST_F(DesktopHost, SubwindowsAreRealWindowsAndTheTargetWindowLeavesTheFocusAlone) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const auto log = program_log();
  Child program = start_program();
  ASSERT_TRUE(x.wait_viewable("aionTessavo v3.0.53")) << read_text(log);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(token_file()); }));
  auto page = connect(token_file(), "main");

  EXPECT_EQ(page->call("meter_subwindow_show", {{"kind", "history"}})["ok"], nullptr)
      << read_text(log);
  auto history = x.wait_viewable("aionTessavo 战斗记录");
  ASSERT_TRUE(history) << read_text(log);
  const auto state = x.atoms(history->id, "_NET_WM_STATE");
  EXPECT_NE(std::ranges::find(state, x.atom("_NET_WM_STATE_ABOVE")), state.end());
  EXPECT_NE(std::ranges::find(state, x.atom("_NET_WM_STATE_SKIP_TASKBAR")), state.end());

  // The game's window, as far as this display knows, holds the focus.
  const Window game = XCreateSimpleWindow(x.display(), x.root(), 20, 20, 200, 100, 0, 0, 0x303030);
  XMapRaised(x.display(), game);
  XSync(x.display(), False);
  ASSERT_TRUE(wait_until([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(x.display(), game, &a) && a.map_state == IsViewable;
  }));
  auto focused = [&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(x.display(), &w, &revert);
    return w;
  };
  XSetInputFocus(x.display(), game, RevertToParent, CurrentTime);
  XSync(x.display(), False);
  ASSERT_EQ(focused(), game);

  EXPECT_EQ(page->call("meter_subwindow_show", {{"kind", "target"}})["ok"], nullptr)
      << read_text(log);
  auto target = x.wait_viewable("aionTessavo 目标状态");
  ASSERT_TRUE(target) << read_text(log);
  std::this_thread::sleep_for(500ms); // whatever a focus request would do, done by now
  EXPECT_EQ(focused(), game) << "the focus stays where it was";
  const auto target_state = x.atoms(target->id, "_NET_WM_STATE");
  EXPECT_NE(std::ranges::find(target_state, x.atom("_NET_WM_STATE_ABOVE")), target_state.end());

  XDestroyWindow(x.display(), game);
  EXPECT_EQ(page->call("quit_app")["ok"], nullptr);
  EXPECT_EQ(program.wait_exit(15s), 0) << read_text(log);
}

// Quitting is the only way the main window goes: the window manager's close hides it.
TEST_F(DesktopHost, ClosingTheMainWindowHidesItAndTheProgramRunsOn) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const auto token_file = this->token_file();
  const auto log = program_log();
  Child program = start_program();
  const std::string title = "aionTessavo v3.0.53";
  auto main = x.wait_viewable(title);
  ASSERT_TRUE(main) << read_text(log);

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = main->id;
  close.xclient.message_type = x.atom("WM_PROTOCOLS");
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(x.atom("WM_DELETE_WINDOW"));
  close.xclient.data.l[1] = CurrentTime;
  ASSERT_NE(XSendEvent(x.display(), main->id, False, NoEventMask, &close), 0);
  XSync(x.display(), False);
  EXPECT_TRUE(wait_until([&] {
    auto w = x.find(title);
    return w && !w->viewable;
  })) << "the main window is hidden, not destroyed";

  EXPECT_FALSE(program.wait_exit(1s)) << read_text(log);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(token_file); }));
  auto page = connect(token_file, "main");
  EXPECT_EQ(page->call("quit_app")["ok"], nullptr) << "the program still answers";
  EXPECT_EQ(program.wait_exit(15s), 0) << read_text(log);
}

// Whether the process has the web engine or the toolkit mapped.
bool maps_desktop_libraries(pid_t pid) {
  const std::string maps = read_text("/proc/" + std::to_string(pid) + "/maps");
  return maps.find("libwebkit2gtk") != std::string::npos ||
         maps.find("libgtk-3") != std::string::npos;
}

// With a display but no windows wanted, or without a desktop module that loads, the program
// says why in one line, serves its pages headless and never maps the desktop's libraries.
TEST_F(DesktopHost, WithoutWindowsOrTheirModuleTheProgramRunsHeadlessWithoutTheDesktopLibraries) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const auto alone = dir_ / "alone", broken = dir_ / "broken";
  for (const auto& folder : {alone, broken}) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(QNVX_PROGRAM, folder / "dps_quenvar");
  }
  std::ofstream(broken / "libqnvx_desktop.so") << "not a library";
  struct Case {
    std::string name;
    std::filesystem::path program;
    std::vector<std::string> options;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"--headless", QNVX_PROGRAM, {"--headless"}, "--headless was given"},
      {"no module beside the program",
       alone / "dps_quenvar",
       {},
       "the desktop module did not load: libqnvx_desktop.so: cannot open shared object file: "
       "No such file or directory"},
      {"a module that is no library",
       broken / "dps_quenvar",
       {},
       "the desktop module did not load: " + (broken / "libqnvx_desktop.so").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(token_file());
    std::vector<std::string> argv = {c.program.string(), "--web-port", "0", "--token-file",
                                     token_file().string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    Child program(argv, desktop_env(), program_log());
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(token_file()); }))
        << read_text(program_log());
    auto page = connect(token_file(), "main");
    EXPECT_FALSE(maps_desktop_libraries(program.pid()));
    EXPECT_EQ(page->call("quit_app")["ok"], nullptr) << "the program answers headless";
    EXPECT_EQ(program.wait_exit(15s), 0) << read_text(program_log());
    const std::string output = read_text(program_log());
    const std::string line = "[WEB] no window host (" + c.reason;
    EXPECT_NE(output.find(line), std::string::npos) << output;
    EXPECT_EQ(output.find(line, output.find(line) + 1), std::string::npos) << "said once";
    EXPECT_NE(output.find("): running headless\n"), std::string::npos) << output;
    EXPECT_FALSE(x.find("aionTessavo")) << "no window was opened";
  }
}

// What a new user sees: the program started as `scripts/run` starts it, with the simulated
// fight, shows the meter window with the fight's rows drawn.
TEST_F(DesktopHost, TheSimulatedFightShowsInTheMeterWindow) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const auto token_file = this->token_file();
  const auto log = program_log();
  Child program = start_program({"QNVX_METER_SIM=1"});

  auto meter = x.wait_viewable("aionTessavo 实时伤害");
  ASSERT_TRUE(meter) << read_text(log);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(token_file); }));
  auto main = connect(token_file, "main");
  Json snapshot;
  ASSERT_TRUE(wait_until(
      [&] {
        snapshot = main->call("meter_snapshot")["ok"];
        return snapshot.is_object() && !snapshot["lastTargetAllPlayersOverviewStats"].empty();
      },
      60s))
      << snapshot.dump() << read_text(log);

  // Drawn rows give the window many colours; an empty or unpainted one has a few.
  const auto colours_in_meter = [&] {
    auto m = x.find("aionTessavo 实时伤害");
    std::set<unsigned long> seen;
    if (!m) return seen.size();
    for (int y = m->y + 4; y < m->y + m->height - 4; y += 3)
      for (int px = m->x + 4; px < m->x + m->width - 4; px += 5)
        seen.insert(x.pixel(px, y));
    return seen.size();
  };
  EXPECT_TRUE(wait_until([&] { return colours_in_meter() >= 12; }, 60s))
      << "colours: " << colours_in_meter();
  EXPECT_TRUE(x.screenshot(std::filesystem::path(QNVX_DESKTOP_OUTPUT) / "simulated-fight.png"));

  // The report text reaches the display's clipboard, where another program reads it.
  const Json copy = main->call("meter_copy_report");
  EXPECT_TRUE(copy.contains("ok") && copy["ok"].is_null()) << copy.dump();
  const std::optional<std::string> copied = x.clipboard_text();
  ASSERT_TRUE(copied) << read_text(log);
  EXPECT_TRUE(copied->starts_with("DOda ")) << *copied;
  EXPECT_NE(copied->find("模拟"), std::string::npos)
      << "the simulated character's label: " << *copied;
  EXPECT_EQ(main->call("quit_app")["ok"], nullptr);
  EXPECT_EQ(program.wait_exit(15s), 0) << read_text(log);
}

TEST_F(DesktopHost, APageInARealWindowReachesTheBridgeAndKeepsItsStorage) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  // One fixed port for both runs, as the program's own, so both pages share their origin.
  const std::string port = std::to_string(free_loopback_port());
  const auto storage = dir_ / "storage";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto log = dir_ / ("host-" + std::to_string(run) + ".log");
    Child host({QNVX_TEST_HOST, (dir_ / "token.json").string(), "--desktop", storage.string(),
                "--web-port", port},
               desktop_env(), log, true);
    const std::string title = "answered {\"runs\":" + std::to_string(run) + "}";
    auto fixture = x.wait_viewable(title);
    ASSERT_TRUE(fixture) << read_text(log);
    EXPECT_NE(read_text(log).find("\"desktop\":true"), std::string::npos);
    EXPECT_TRUE(wait_until([&] {
      auto w = x.find(title);
      return w && w->x == 200 && w->y == 150;
    })) << "the page moved its own window";
    if (run == 1) {
      // A drag follows a held button; without one there is nothing to drag with.
      auto page = connect(dir_ / "token.json", "fixture");
      EXPECT_EQ(page->window_call("startDragging")["err"], "no mouse button is held to drag with");
    }
    // Page storage reaches the disk in its own time.
    std::this_thread::sleep_for(1s);
    host.close_stdin();
    EXPECT_EQ(host.wait_exit(15s), 0) << read_text(log);
  }
}

// The main page in its real window polls the snapshot about once a second from its start,
// also while the window is hidden; shown again, it has kept the heartbeat moving, so the
// front-end watchdog finds nothing to reload once its start delay and grace are over.
TEST_F(DesktopHost, TheMainPageKeepsPollingWhileHiddenAndTheWatchdogReloadsNothing) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const auto log = dir_ / "host.log";
  const auto env = desktop_env();
  // The data folder, where the watchdog's lines go, is the program's to make; made here.
  const auto data_dir = dir_.path() / "home/.config/DPSQuenvar";
  std::filesystem::create_directories(data_dir);
  const auto started = std::chrono::steady_clock::now();
  Child host({QNVX_TEST_HOST, token_file().string(), "--desktop", (dir_ / "storage").string(),
              "--main", "on", "--front-watchdog", "on"},
             env, log, true);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(token_file()); })) << read_text(log);
  auto probe = connect(token_file(), "probe");
  const auto heartbeat = [&] {
    return probe->call("heartbeat")["ok"]["heartbeat"].get<std::uint64_t>();
  };
  // The window is built hidden, as the program builds it; its page runs all the same.
  ASSERT_TRUE(wait_until([&] { return heartbeat() > 0; })) << "the page polls";
  auto main = connect(token_file(), "main");
  ASSERT_EQ(main->window_call("show")["ok"], nullptr);
  ASSERT_TRUE(x.wait_viewable("aionTessavo")) << read_text(log);

  ASSERT_EQ(main->window_call("hide")["ok"], nullptr);
  ASSERT_TRUE(wait_until([&] {
    auto w = x.find("aionTessavo");
    return w && !w->viewable;
  }));
  // The heartbeat is the time of the latest call: every change is one poll.
  std::vector<std::uint64_t> polls;
  const auto watch_until = std::chrono::steady_clock::now() + 8s;
  while (std::chrono::steady_clock::now() < watch_until) {
    const std::uint64_t beat = heartbeat();
    if (polls.empty() || beat != polls.back()) polls.push_back(beat);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GE(polls.size(), 7u) << "polls while hidden: " << polls.size();
  for (std::size_t i = 2; i < polls.size(); ++i) {
    EXPECT_GE(polls[i] - polls[i - 1], 600u) << "poll " << i;
    EXPECT_LE(polls[i] - polls[i - 1], 1600u) << "poll " << i;
  }

  ASSERT_EQ(main->window_call("show")["ok"], nullptr);
  // 20 s of start delay and 12 s of grace after the window was back: a page that had stopped
  // would be reloaded by then.
  const auto shown = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(std::max(started + 20s, shown + 12s) + 4s);
  const std::uint64_t last = polls.back();
  EXPECT_GT(heartbeat(), last + 10'000) << "the page polls on once shown";
  const std::string watchdog_log = read_text(data_dir / "debug.log");
  EXPECT_EQ(watchdog_log.find("reload"), std::string::npos) << watchdog_log;
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(15s), 0) << read_text(log);
}

TEST_F(DesktopHost, TheKeyStateReadsHeldKeysAndMouseButtonsFromTheDisplay) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const platform::X11KeyState keys(display_);
  const auto key = [&](KeySym symbol) {
    return [&x, symbol](bool down) {
      XTestFakeKeyEvent(x.display(), XKeysymToKeycode(x.display(), symbol), down, CurrentTime);
    };
  };
  const auto button = [&](unsigned number) {
    return
        [&x, number](bool down) { XTestFakeButtonEvent(x.display(), number, down, CurrentTime); };
  };
  struct Case {
    const char* what;
    std::uint8_t virtual_key;
    std::function<void(bool)> hold;
  };
  const Case cases[] = {{"Q", 0x51, key(XK_q)},           {"1", 0x31, key(XK_1)},
                        {"F12", 0x7B, key(XK_F12)},       {"right Shift", 0x10, key(XK_Shift_R)},
                        {"Escape", 0x1B, key(XK_Escape)}, {"left button", 1, button(1)},
                        {"right button", 2, button(3)},   {"middle button", 4, button(2)},
                        {"back button", 5, button(8)},    {"forward button", 6, button(9)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(keys.is_down(c.virtual_key));
    c.hold(true);
    XSync(x.display(), False);
    EXPECT_TRUE(keys.is_down(c.virtual_key));
    c.hold(false);
    XSync(x.display(), False);
    EXPECT_FALSE(keys.is_down(c.virtual_key));
  }
  EXPECT_FALSE(keys.is_down(0x25)) << "a virtual key this display is not asked about";
}

// A window of the test's own at (100, 100), 300 x 200, on top and with the keyboard's focus,
// selecting `events`; 0 when it was not shown in time.
Window focused_window(const XClient& x, long events) {
  Display* d = x.display();
  const Window window = XCreateSimpleWindow(d, x.root(), 100, 100, 300, 200, 0, 0, 0x303030);
  XSelectInput(d, window, events);
  XMapRaised(d, window);
  XSync(d, False);
  if (!wait_until([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable;
      }))
    return 0;
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  XSync(d, False);
  return window;
}

TEST_F(DesktopHost, KeysAndButtonsSentThroughTheKeyOutputReachAWindow) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  Display* d = x.display();
  // A window of the test's own, on top, with the keyboard's focus and the pointer in it.
  const Window target =
      focused_window(x, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask);
  ASSERT_TRUE(target);
  XWarpPointer(d, None, target, 0, 0, 0, 0, 150, 100);
  XSync(d, False);

  using platform::KeyboardInput;
  using platform::MouseInput;
  struct Case {
    const char* what;
    platform::InputRecord press;
    platform::InputRecord release;
    KeySym symbol;   // for a key
    unsigned button; // for a mouse button
  };
  const Case cases[] = {
      {"Q by scan code", KeyboardInput{.scan_code = 0x10, .flags = platform::kKeyScanCode},
       KeyboardInput{.scan_code = 0x10, .flags = platform::kKeyScanCode | platform::kKeyUp}, XK_q,
       0},
      {"keypad divide by its extended scan code",
       KeyboardInput{.scan_code = 0x35, .flags = platform::kKeyScanCode | platform::kKeyExtended},
       KeyboardInput{.scan_code = 0x35,
                     .flags = platform::kKeyScanCode | platform::kKeyExtended | platform::kKeyUp},
       XK_KP_Divide, 0},
      {"up arrow by virtual key", KeyboardInput{.virtual_key = 0x26},
       KeyboardInput{.virtual_key = 0x26, .flags = platform::kKeyUp}, XK_Up, 0},
      {"right button", MouseInput{.flags = platform::kMouseRightDown},
       MouseInput{.flags = platform::kMouseRightUp}, NoSymbol, 3},
      {"second side button", MouseInput{.mouse_data = 2, .flags = platform::kMouseSideDown},
       MouseInput{.mouse_data = 2, .flags = platform::kMouseSideUp}, NoSymbol, 9},
  };
  platform::X11KeyOutput output(display_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool key = c.button == 0;
    for (const bool down : {true, false}) {
      ASSERT_TRUE(output.send(down ? c.press : c.release));
      const int type = key ? (down ? KeyPress : KeyRelease) : (down ? ButtonPress : ButtonRelease);
      XEvent e;
      ASSERT_TRUE(wait_until([&] { return XCheckTypedWindowEvent(d, target, type, &e) == True; }))
          << (down ? "press" : "release");
      if (key)
        EXPECT_EQ(XLookupKeysym(&e.xkey, 0), c.symbol);
      else
        EXPECT_EQ(e.xbutton.button, c.button);
    }
  }
  // What it cannot send here is refused with the reason, and nothing reaches the window.
  EXPECT_EQ(output.send(KeyboardInput{.scan_code = 'A', .flags = platform::kKeyUnicode}),
            fail("unicode key events are not injected here"));
  EXPECT_FALSE(output.send(MouseInput{.dx = 5, .flags = platform::kMouseMove}));
  EXPECT_FALSE(output.send(KeyboardInput{.virtual_key = 0x41}));
  XEvent e;
  XSync(d, False);
  EXPECT_FALSE(XCheckWindowEvent(d, target, KeyPressMask | ButtonPressMask, &e));
  XDestroyWindow(d, target);
  XSync(d, False);

  platform::X11KeyOutput no_display(":" + std::to_string(::getpid() % 1000 + 50000));
  EXPECT_EQ(no_display.send(KeyboardInput{.scan_code = 0x10, .flags = platform::kKeyScanCode}),
            fail("no X display to send input to"));
}

// Whether another client holds a passive grab of the key: a grab of its own is refused then.
// One that succeeds is let go of at once, and the hooks are asked to take hold of what they
// should again, in case this grab came just as they tried.
bool grabbed_by_another(const XClient& x, KeyCode code, platform::InputHooks& hooks) {
  static Display* probing = nullptr;
  static bool refused = false;
  probing = x.display();
  refused = false;
  const XErrorHandler previous = XSetErrorHandler([](Display* d, XErrorEvent* e) {
    if (d == probing && e->error_code == BadAccess) refused = true;
    return 0;
  });
  XGrabKey(x.display(), code, 0, x.root(), False, GrabModeAsync, GrabModeAsync);
  XSync(x.display(), False);
  if (!refused) {
    XUngrabKey(x.display(), code, 0, x.root());
    XSync(x.display(), False);
    hooks.renew_swallowing();
  }
  XSetErrorHandler(previous);
  return refused;
}

// Quick chat in this process on the display, as it finds no window manager there: the chat
// hotkey pressed over the game's window (a window of another process: its _NET_WM_PID is the
// X server's) remembers it, and a send, with another window holding the focus meanwhile, gives
// it the keyboard back and opens its chat box with Enter; without a G HUB device on this
// machine the send then ends as "inject_failed".
TEST_F(DesktopHost, ASendGivesTheKeyboardBackToTheWindowTheChatHotkeyRemembered) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  Display* d = x.display();
  const Window game = focused_window(x, KeyPressMask | KeyReleaseMask);
  ASSERT_TRUE(game);
  const long server_pid = xvfb_;
  XChangeProperty(d, game, x.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&server_pid), 1);
  XSync(d, False);
  auto focused = [&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return w;
  };

  ChatScene chat(false);
  struct OnTheDisplay {
    platform::X11ForegroundWindows windows;
    platform::X11KeyOutput output;
    platform::Services previous =
        platform::install({.key_output = &output, .foreground_windows = &windows});
    ~OnTheDisplay() { platform::install(previous); }
  } on_display{platform::X11ForegroundWindows(display_), platform::X11KeyOutput(display_)};

  input::toggle_chat_window(chat.scene.shell);
  EXPECT_EQ(input::GAME_WINDOW.get(),
            (input::GameWindow{game, static_cast<std::uint32_t>(server_pid)}));
  // The chat window takes the focus, as the real one does once shown.
  const Window chat_window = focused_window(x, NoEventMask);
  ASSERT_TRUE(chat_window);
  ASSERT_EQ(focused(), chat_window);

  const auto sent = chat.send("gg");
  EXPECT_EQ(sent.result, fail("inject_failed"));
  EXPECT_EQ(focused(), game) << "the game has the keyboard again";
  for (const int type : {KeyPress, KeyRelease}) {
    XEvent e;
    ASSERT_TRUE(wait_until([&] { return XCheckTypedWindowEvent(d, game, type, &e) == True; }))
        << "the opening Enter reached the game";
    EXPECT_EQ(XLookupKeysym(&e.xkey, 0), static_cast<KeySym>(XK_Return));
  }
  XDestroyWindow(d, chat_window);
  XDestroyWindow(d, game);
  XSync(d, False);
}

// Another program's content of the CLIPBOARD selection, served from a thread of its own
// connection in the forms given, with the targets asked for recorded.
class ClipboardOwner {
public:
  ClipboardOwner(const std::string& display, std::map<std::string, std::string> forms)
      : forms_(std::move(forms)), x_(display) {
    Display* d = x_.display();
    window_ = XCreateSimpleWindow(d, x_.root(), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, x_.atom("CLIPBOARD"), window_, CurrentTime);
    XSync(d, False);
    serving_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        while (XPending(x_.display())) {
          XEvent e;
          XNextEvent(x_.display(), &e);
          if (e.type == SelectionRequest) answer(e.xselectionrequest);
        }
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  ~ClipboardOwner() {
    serving_.request_stop();
    serving_.join();
  }
  std::set<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  void answer(const XSelectionRequestEvent& request) {
    Display* d = x_.display();
    char* name = XGetAtomName(d, request.target);
    const std::string target = name ? name : "";
    XFree(name);
    {
      std::lock_guard lock(mutex_);
      asked_.insert(target);
    }
    const Atom property = request.property != None ? request.property : request.target;
    XEvent reply{};
    reply.xselection = {SelectionNotify, 0,    True,        d, request.requestor, request.selection,
                        request.target,  None, request.time};
    if (target == "TARGETS") {
      std::vector<Atom> targets{x_.atom("TARGETS")};
      for (const auto& [form, bytes] : forms_)
        targets.push_back(x_.atom(form.c_str()));
      XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets.data()),
                      static_cast<int>(targets.size()));
      reply.xselection.property = property;
    } else if (const auto form = forms_.find(target); form != forms_.end()) {
      XChangeProperty(d, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(form->second.data()),
                      static_cast<int>(form->second.size()));
      reply.xselection.property = property;
    }
    XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    XFlush(d);
  }

  const std::map<std::string, std::string> forms_;
  XClient x_;
  Window window_ = 0;
  mutable std::mutex mutex_;
  std::set<std::string> asked_;
  std::jthread serving_;
};

// A paste send through the desktop host, with the test host's stand-ins for the game window
// and the G HUB device but the display's own clipboard: what another program held there, a
// text and a picture, is read before the paste and served again by the program afterwards,
// every form of it.
TEST_F(DesktopHost, APasteSendPutsEveryFormOfTheDisplaysClipboardBack) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  const std::string picture("\x89PNG\r\n\x1a\n\0picture", 16);
  std::optional<ClipboardOwner> owner(
      std::in_place, display_,
      std::map<std::string, std::string>{{"UTF8_STRING", "held before"}, {"image/png", picture}});
  const auto log = dir_ / "host.log";
  Child host({QNVX_TEST_HOST, token_file().string(), "--desktop", (dir_ / "storage").string(),
              "--chat", "on"},
             desktop_env(), log, true);
  ASSERT_TRUE(wait_until([&] {
    return read_text(log).find("\"desktop\":true") != std::string::npos;
  })) << read_text(log);
  auto page = connect(token_file(), "chat");
  EXPECT_EQ(page->call("chat_hotkey")["ok"], nullptr);
  EXPECT_EQ(page->call("chat_send", {{"text", "gg"}})["ok"], nullptr) << read_text(log);

  EXPECT_EQ(owner->asked(), (std::set<std::string>{"TARGETS", "UTF8_STRING", "image/png"}));
  owner.reset(); // the program owns the selection since its paste
  EXPECT_EQ(x.clipboard_text(), "held before") << read_text(log);
  EXPECT_EQ(x.clipboard_text("image/png"), picture);
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(15s), 0) << read_text(log);
}

// Where a window manager keeps _NET_ACTIVE_WINDOW, its record names the window with the
// keyboard, and an activation is a request to it (the test's own connection stands in for the
// window manager, taking its selection on the root window while it lives).
TEST_F(DesktopHost, UnderAWindowManagerTheActiveWindowIsItsRecordAndAnActivationItsRequest) {
  XClient wm(display_);
  ASSERT_TRUE(wm.display()) << xvfb_report();
  Display* d = wm.display();
  const Window game = XCreateSimpleWindow(d, wm.root(), 20, 20, 200, 100, 0, 0, 0x303030);
  const Atom active = wm.atom("_NET_ACTIVE_WINDOW");
  XSelectInput(d, wm.root(), SubstructureRedirectMask);
  const long record = static_cast<long>(game);
  XChangeProperty(d, wm.root(), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&record), 1);
  XSync(d, False);

  platform::X11ForegroundWindows windows(display_);
  EXPECT_EQ(windows.foreground(), game);
  windows.activate(game);
  XEvent e;
  ASSERT_TRUE(wait_until([&] { return XCheckTypedEvent(d, ClientMessage, &e) == True; }));
  EXPECT_EQ(e.xclient.message_type, active);
  EXPECT_EQ(e.xclient.window, game);
  EXPECT_EQ(e.xclient.data.l[0], 1) << "as an application's request";

  XDeleteProperty(d, wm.root(), active);
  XDestroyWindow(d, game);
  XSync(d, False);
}

// The key engine in this process with the hooks on the display, the XTest device counted as
// the user's keyboard: F10 starts the engine, and a press of the trigger F then reaches the
// engine but not the focused window, until F10 stops the engine again.
TEST_F(DesktopHost, TheHooksWithholdARunningTriggerFromTheFocusedWindowUntilTheEngineStops) {
  XClient x(display_);
  ASSERT_TRUE(x.display()) << xvfb_report();
  Display* d = x.display();
  const Window target = focused_window(x, KeyPressMask);
  ASSERT_TRUE(target);
  const auto tap = [&](KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(d, symbol);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
  };
  // Whether a press of F reached the window within `limit` (other keys' presses are dropped).
  const auto window_got_f = [&](std::chrono::milliseconds limit) {
    XEvent e;
    return wait_until(
        [&] {
          while (XCheckTypedWindowEvent(d, target, KeyPress, &e))
            if (XLookupKeysym(&e.xkey, 0) == XK_f) return true;
          return false;
        },
        limit);
  };

  EngineScene scene;
  // The hooks' threads and the dispatch end before the hooks and the scene go.
  struct RunningHooks {
    platform::X11InputHooks hooks;
    platform::Services previous = platform::install({.input_hooks = &hooks});
    ~RunningHooks() {
      input::stop_input_hooks();
      input::stop_hook_dispatch();
      platform::install(previous);
    }
  } running_hooks{platform::X11InputHooks(display_, {.xtest_is_physical = true})};
  platform::InputHooks& hooks = running_hooks.hooks;
  base::SkillSequenceConfig sequence;
  sequence.enabled = true;
  sequence.triggerKey = "F";
  sequence.steps = {{"1", 100, base::SeqStepAction::tap}};
  scene.give_keys({sequence});
  input::start_input_workers(scene.shell);
  input::start_input_hooks();
  const auto running = [&] { return scene.engine().phase == input::EnginePhase::running; };
  // The hooks are in place once a press of F10 reaches the toggle hotkey.
  bool started = false;
  for (int attempt = 0; attempt < 10 && !started; ++attempt) {
    tap(XK_F10);
    started = wait_until(running, 2s);
  }
  ASSERT_TRUE(started);
  const KeyCode f = XKeysymToKeycode(d, XK_f);
  ASSERT_TRUE(wait_until([&] { return grabbed_by_another(x, f, hooks); }))
      << "the running trigger is taken hold of";
  (void)scene.events();

  tap(XK_f);
  EXPECT_TRUE(wait_until([&] {
    const auto events = scene.events();
    return std::ranges::find(events, R"(active-kind "sequence")") != events.end();
  })) << "the trigger reached the engine";
  EXPECT_FALSE(window_got_f(1s)) << "but not the window";

  tap(XK_F10);
  ASSERT_TRUE(wait_until([&] { return !running(); }));
  ASSERT_TRUE(wait_until([&] { return !grabbed_by_another(x, f, hooks); }));
  tap(XK_f);
  EXPECT_TRUE(window_got_f(5s)) << "once the engine stops";

  XDestroyWindow(d, target);
  XSync(d, False);
}

} // namespace
} // namespace qnvx::testing
