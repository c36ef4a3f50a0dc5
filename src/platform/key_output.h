// key_output.h - key and mouse-button events injected as if the user made them.
//
// The records are shaped like the system's input records: a keyboard event names its key by
// virtual-key code or by set-1 scan code, with the flags below; a mouse event carries its
// flags, its mouse data (the side button's number) and an extra-information word that the
// program's own mouse hook reads back. Any thread may call send().
#pragma once

#include <cstdint>
#include <variant>

#include "platform/status.h"

namespace qnvx::platform {

// Keyboard flags.
inline constexpr std::uint32_t kKeyExtended = 0x0001; // the E0-prefixed variant of the scan code
inline constexpr std::uint32_t kKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyUnicode = 0x0004; // the scan code is a UTF-16 unit
inline constexpr std::uint32_t kKeyScanCode = 0x0008;

// Mouse flags.
inline constexpr std::uint32_t kMouseMove = 0x0001;
inline constexpr std::uint32_t kMouseLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseRightDown = 0x0008;
inline constexpr std::uint32_t kMouseRightUp = 0x0010;
inline constexpr std::uint32_t kMouseMiddleDown = 0x0020;
inline constexpr std::uint32_t kMouseMiddleUp = 0x0040;
inline constexpr std::uint32_t kMouseSideDown = 0x0080; // mouse data 1 or 2: which side button
inline constexpr std::uint32_t kMouseSideUp = 0x0100;
inline constexpr std::uint32_t kMouseAbsolute = 0x8000;

struct KeyboardInput {
  std::uint16_t virtual_key = 0; // 0 with kKeyScanCode or kKeyUnicode
  std::uint16_t scan_code = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0; // 0: the system stamps it
  std::uintptr_t extra_info = 0;
  bool operator==(const KeyboardInput&) const = default;
};

struct MouseInput {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
  bool operator==(const MouseInput&) const = default;
};

using InputRecord = std::variant<KeyboardInput, MouseInput>;

// The extra information of every mouse event the program injects ("QNVX"), by which its own
// mouse hook knows them.
inline constexpr std::uintptr_t kInjectedMarker = 0x514E5658;

class KeyOutput {
public:
  virtual ~KeyOutput() = default;
  // Injects one event; fails with the reason when the system did not take it.
  virtual Status send(const InputRecord& record) = 0;
};

} // namespace qnvx::platform
