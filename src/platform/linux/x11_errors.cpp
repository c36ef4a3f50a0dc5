#include "platform/linux/x11_errors.h"

#include <mutex>
#include <set>

namespace qnvx::platform {
namespace {

std::mutex DISPLAYS_MUTEX;
std::set<Display*> DISPLAYS;
XErrorHandler PREVIOUS_HANDLER = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(DISPLAYS_MUTEX);
    if (DISPLAYS.contains(display)) return 0;
  }
  return PREVIOUS_HANDLER ? PREVIOUS_HANDLER(display, error) : 0;
}

} // namespace

void expect_x_errors(Display* display, bool expected) {
  static std::once_flag installed;
  std::call_once(installed, [] { PREVIOUS_HANDLER = XSetErrorHandler(on_x_error); });
  std::lock_guard lock(DISPLAYS_MUTEX);
  if (expected)
    DISPLAYS.insert(display);
  else
    DISPLAYS.erase(display);
}

} // namespace qnvx::platform
