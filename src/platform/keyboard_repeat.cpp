#include "platform/keyboard_repeat.h"

#include <atomic>

namespace qnvx::platform {
namespace {

std::atomic<KeyboardRepeat*> installed_repeat{nullptr};

} // namespace

KeyboardRepeat& keyboard_repeat() {
  KeyboardRepeat* repeat = installed_repeat.load(std::memory_order_acquire);
  return repeat ? *repeat : system_keyboard_repeat();
}

KeyboardRepeat* install_keyboard_repeat(KeyboardRepeat* repeat) {
  KeyboardRepeat* previous = installed_repeat.exchange(repeat);
  return previous ? previous : &system_keyboard_repeat();
}

} // namespace qnvx::platform
