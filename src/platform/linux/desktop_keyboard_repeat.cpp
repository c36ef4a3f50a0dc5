// The desktop's keyboard repeat belongs to its own settings: the program leaves it alone here.

#include "platform/keyboard_repeat.h"

namespace qnvx::platform {
namespace {

class DesktopKeyboardRepeat final : public KeyboardRepeat {
public:
  Status apply(const KeyboardRepeatSettings&) override {
    return fail("the desktop's keyboard repeat is left as it is on Linux");
  }
};

} // namespace

KeyboardRepeat& system_keyboard_repeat() {
  static DesktopKeyboardRepeat repeat;
  return repeat;
}

} // namespace qnvx::platform
