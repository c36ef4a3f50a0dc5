#include "platform/linux/x11_key_output.h"

#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qnvx::platform {
// Xlib defines Status as a macro of its own.
using SendStatus = Status;
} // namespace qnvx::platform

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qnvx::platform {
namespace {

// Set-1 scan codes up to 0x58 are the evdev key codes themselves.
constexpr std::uint16_t kLastPlainScanCode = 0x58;
constexpr unsigned kEvdevToX = 8;

// The E0-prefixed scan codes and their evdev key codes.
constexpr std::pair<std::uint16_t, unsigned> kExtendedScanCodes[] = {
    {0x1C, 96},  {0x1D, 97},  {0x35, 98},  {0x37, 99},  {0x38, 100}, {0x47, 102},
    {0x48, 103}, {0x49, 104}, {0x4B, 105}, {0x4D, 106}, {0x4F, 107}, {0x50, 108},
    {0x51, 109}, {0x52, 110}, {0x53, 111}, {0x5B, 125}, {0x5C, 126}, {0x5D, 127},
};

// The keys sent by virtual-key code, with their key symbols.
constexpr std::pair<std::uint16_t, KeySym> kVirtualKeys[] = {
    {0x13, XK_Pause},  {0x14, XK_Caps_Lock}, {0x21, XK_Prior},    {0x22, XK_Next},
    {0x23, XK_End},    {0x24, XK_Home},      {0x25, XK_Left},     {0x26, XK_Up},
    {0x27, XK_Right},  {0x28, XK_Down},      {0x2C, XK_Print},    {0x2D, XK_Insert},
    {0x2E, XK_Delete}, {0x5B, XK_Super_L},   {0x90, XK_Num_Lock}, {0x91, XK_Scroll_Lock},
};

// Each button transition's flag, X button and direction; the side buttons' number is the
// event's mouse data.
struct ButtonFlag {
  std::uint32_t flag;
  unsigned button; // 0: a side button
  bool press;
};
constexpr ButtonFlag kButtonFlags[] = {
    {kMouseLeftDown, 1, true}, {kMouseLeftUp, 1, false},    {kMouseRightDown, 3, true},
    {kMouseRightUp, 3, false}, {kMouseMiddleDown, 2, true}, {kMouseMiddleUp, 2, false},
    {kMouseSideDown, 0, true}, {kMouseSideUp, 0, false},
};
constexpr unsigned kSideButtons[] = {8, 9}; // mouse data 1 and 2

template <class Key, class Value, std::size_t N>
std::optional<Value> look_up(const std::pair<Key, Value> (&table)[N], Key key) {
  for (const auto& [k, v] : table)
    if (k == key) return v;
  return std::nullopt;
}

} // namespace

struct X11KeyOutput::Connection {
  explicit Connection(Display* d) : display(d) {
    XDisplayKeycodes(display, &min_keycode, &max_keycode);
    unsigned char map[32];
    buttons = XGetPointerMapping(display, map, 0);
  }
  ~Connection() { XCloseDisplay(display); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display;
  int min_keycode = 0;
  int max_keycode = 0;
  int buttons = 0; // of the core pointer

  std::expected<unsigned, std::string> keycode_of(const KeyboardInput& key) const {
    unsigned keycode = 0;
    if (key.flags & kKeyScanCode) {
      std::optional<unsigned> evdev;
      if (key.flags & kKeyExtended)
        evdev = look_up(kExtendedScanCodes, key.scan_code);
      else if (key.scan_code != 0 && key.scan_code <= kLastPlainScanCode)
        evdev = key.scan_code;
      if (!evdev)
        return std::unexpected(fmt::format("scan code 0x{:02X}{} has no key here", key.scan_code,
                                           key.flags & kKeyExtended ? " (extended)" : ""));
      keycode = *evdev + kEvdevToX;
    } else {
      auto symbol = look_up(kVirtualKeys, key.virtual_key);
      if (!symbol)
        return std::unexpected(
            fmt::format("virtual key 0x{:02X} is not sent by virtual key here", key.virtual_key));
      keycode = XKeysymToKeycode(display, *symbol);
    }
    if (keycode == 0 || static_cast<int>(keycode) < min_keycode ||
        static_cast<int>(keycode) > max_keycode)
      return std::unexpected(std::string("the display has no keycode for this key"));
    return keycode;
  }

  SendStatus send(const KeyboardInput& key) {
    if (key.flags & kKeyUnicode) return fail("unicode key events are not injected here");
    auto keycode = keycode_of(key);
    if (!keycode) return fail(keycode.error());
    if (!XTestFakeKeyEvent(display, *keycode, (key.flags & kKeyUp) ? False : True, CurrentTime))
      return fail("the display refused the key event");
    XFlush(display);
    return {};
  }

  SendStatus send(const MouseInput& mouse) {
    if ((mouse.flags & (kMouseMove | kMouseAbsolute)) || mouse.dx != 0 || mouse.dy != 0)
      return fail("pointer moves are not injected here");
    const ButtonFlag* transition = nullptr;
    for (const ButtonFlag& b : kButtonFlags)
      if (mouse.flags == b.flag) transition = &b;
    if (!transition)
      return fail(fmt::format("mouse flags 0x{:04X} name no one button", mouse.flags));
    unsigned button = transition->button;
    if (button == 0) {
      if (mouse.mouse_data < 1 || mouse.mouse_data > std::size(kSideButtons))
        return fail(fmt::format("side button {} is not a mouse button here", mouse.mouse_data));
      button = kSideButtons[mouse.mouse_data - 1];
    }
    if (static_cast<int>(button) > buttons)
      return fail(fmt::format("the pointer has no button {}", button));
    if (!XTestFakeButtonEvent(display, button, transition->press ? True : False, CurrentTime))
      return fail("the display refused the button event");
    XFlush(display);
    return {};
  }
};

X11KeyOutput::X11KeyOutput(std::string display_name) : display_name_(std::move(display_name)) {}
X11KeyOutput::~X11KeyOutput() = default;

SendStatus X11KeyOutput::send(const InputRecord& record) {
  std::lock_guard lock(mutex_);
  if (!opened_) {
    opened_ = true;
    Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display) {
      unusable_ = "no X display to send input to";
    } else if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
      XCloseDisplay(display);
      unusable_ = "the X display has no XTest extension to send input with";
    } else {
      connection_ = std::make_unique<Connection>(display);
    }
  }
  if (!connection_) return fail(unusable_);
  return std::visit([this](const auto& event) { return connection_->send(event); }, record);
}

} // namespace qnvx::platform
