// send_input.h - injected key and mouse-button events through SendInput, and the held keys
// through GetAsyncKeyState.
//
// The record's fields and flags are those of the system's INPUT record, value for value, so
// an event goes out as it was built; the extra information travels in dwExtraInfo, where the
// program's own low-level mouse hook reads kInjectedMarker back.
#pragma once

#include "platform/key_output.h"
#include "platform/key_state.h"

struct tagINPUT;

namespace qnvx::platform {

// The system's record of `record`.
tagINPUT input_of(const InputRecord& record);

class SendInputKeyOutput final : public KeyOutput {
public:
  Status send(const InputRecord& record) override;
};

class AsyncKeyState final : public KeyState {
public:
  bool is_down(std::uint8_t virtual_key) const override;
};

} // namespace qnvx::platform
