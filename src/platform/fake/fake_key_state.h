// fake_key_state.h - keys and mouse buttons that a test holds down.
#pragma once

#include <array>
#include <atomic>

#include "platform/key_state.h"

namespace qnvx::platform {

class FakeKeyState final : public KeyState {
public:
  bool is_down(std::uint8_t virtual_key) const override { return down_[virtual_key].load(); }
  void set_down(std::uint8_t virtual_key, bool down) { down_[virtual_key] = down; }

private:
  std::array<std::atomic<bool>, 256> down_{};
};

} // namespace qnvx::platform
