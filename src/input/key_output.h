// key_output.h - one key or mouse-button press or release on the player's behalf.
//
// Mouse buttons always go through the system's injection, carrying platform::kInjectedMarker
// so that the program's own mouse hook lets them pass. A key goes through the G HUB virtual
// keyboard when the caller asks for it and the key has a usage there; otherwise, and whenever
// the device fails, by its scan code, or by its virtual-key code for the keys without one. What
// the system's injection took a press of, and no release since, is kept, so that quitting
// can let it go. Any thread may call.
#pragma once

#include <string_view>

namespace qnvx::input {

// `use_lghub`: the active profile's backend is "lghub", as the caller read it. Mouse buttons
// are named exactly ("XButton2", not "xbutton2"). A name that is no key, a key without any
// code and an injection that fails send nothing, silently.
void send_key(std::string_view name, bool down, bool use_lghub);

// Lets go, once each and without waiting, of what the key output holds down: a release for
// every press the system's injection took and no release followed, and one all-zero report
// when keys are held through the G HUB device, even with its breaker open.
void release_pressed_keys();

// Forgets what was pressed and the G HUB device's state, as at the start of the process. For
// an owner of the whole process's state, such as a test; no key may be under way.
void reset_key_output();

} // namespace qnvx::input
