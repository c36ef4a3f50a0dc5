// The user's keyboard repeat: stored in the user's keyboard settings, then handed to the
// running system without storing or broadcasting it again.

#include <string>

#include <windows.h>

#include "platform/keyboard_repeat.h"
#include "platform/win32/registry.h"
#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

constexpr std::string_view kKeyboardKey = "HKCU\\Control Panel\\Keyboard";
constexpr unsigned kLongestDelay = 3;
constexpr unsigned kFastestSpeed = 31;

class RegistryKeyboardRepeat final : public KeyboardRepeat {
public:
  Status apply(const KeyboardRepeatSettings& settings) override {
    // Checked first: a value the system would take differently leaves everything as it was.
    if (settings.delay > kLongestDelay || settings.speed > kFastestSpeed)
      return fail("keyboard repeat left as it was: delay " + std::to_string(settings.delay) +
                  " or speed " + std::to_string(settings.speed) + " is out of range");
    if (auto stored =
            set_registry_text(kKeyboardKey, "KeyboardDelay", std::to_string(settings.delay));
        !stored)
      return fail("keyboard repeat left as it was: " + stored.error());
    if (auto stored =
            set_registry_text(kKeyboardKey, "KeyboardSpeed", std::to_string(settings.speed));
        !stored)
      return fail("keyboard speed left as it was (the delay is stored): " + stored.error());
    if (!SystemParametersInfoW(SPI_SETKEYBOARDDELAY, settings.delay, nullptr, 0))
      return fail("the running system kept its repeat (both values are stored): " +
                  win32_error_text(GetLastError()));
    if (!SystemParametersInfoW(SPI_SETKEYBOARDSPEED, settings.speed, nullptr, 0))
      return fail("the running system kept its repeat speed (its delay is applied): " +
                  win32_error_text(GetLastError()));
    return {};
  }
};

} // namespace

KeyboardRepeat& system_keyboard_repeat() {
  static RegistryKeyboardRepeat repeat;
  return repeat;
}

} // namespace qnvx::platform
