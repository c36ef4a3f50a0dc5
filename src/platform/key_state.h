// key_state.h - whether a key or mouse button is held down at this moment.
#pragma once

#include <cstdint>

namespace qnvx::platform {

class KeyState {
public:
  virtual ~KeyState() = default;
  // Whether the key of a Windows virtual-key code is down: 1 left, 2 right, 4 middle, 5 and 6
  // the side buttons of the mouse; other codes are keys. A code the platform cannot read,
  // and every code without a display, reads as not down. Any thread may ask.
  virtual bool is_down(std::uint8_t virtual_key) const = 0;
};

} // namespace qnvx::platform
