// hook_event.h - one key or mouse-button event as the hooks hand it to the hotkey dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "input/key_names.h"

namespace qnvx::input {

struct KeyHookEvent {
  KeyIndex key = 0;
  bool released = false;  // a key-up; a key-down otherwise
  std::uint64_t time = 0; // when the hook saw it: 100 ns units since 1601 (a Windows file time)
};

struct MouseHookEvent {
  std::string button; // "LButton", "RButton", "MButton", "XButton1" or "XButton2"
  bool pressed = false;
};

using HookEvent = std::variant<KeyHookEvent, MouseHookEvent>;

} // namespace qnvx::input
