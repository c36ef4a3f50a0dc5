// key_events.h - what the key engine does with a physical key or button press and release.
//
// The hotkey dispatch thread calls on_key_down and on_key_up, one event at a time, for every
// press and release that is no hotkey. A press of an enabled sequence's trigger (one with
// steps) starts or arms its playback and never touches a key repeat; any other press of a
// whitelisted key starts, keeps or switches the one key repeat; a press outside the
// whitelist stops a repeat that runs without being held. Repeat modes, by the key's `mode`:
//
//   "hold"  repeats while held; the release stops it (any other text counts as "hold")
//   "tap"   (only on an "lghub" profile, else "hold") repeats from the press on, until a key
//           outside the whitelist is pressed or another whitelisted key takes over
//   "both"  repeats while held, and after the release until max(1, tap_count) presses were
//           made in all
//
// While a key repeats because it is held, other keys do not interrupt it. Key names compare
// as exact text. Nothing happens unless the engine runs; a press while quick chat holds the
// keyboard, and every event of a key the playing sequence typed itself, is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/profile_records.h"

namespace qnvx::input {

void on_key_down(std::string_view key);
void on_key_up(std::string_view key);

// The profile's first entry for the key, or none when the key is not whitelisted.
const base::KeyConfig* find_key_config(const base::Profile& profile, std::string_view key);
// The mode of the profile's first entry for the key, "hold" for a key not listed; "tap" only
// on a profile whose backend is "lghub", "hold" on any other.
std::string effective_key_mode(const base::Profile& profile, std::string_view key);

// While a sequence plays: the `seq_gen` of the playback that injected `key`, when one did.
// An event of the key is its echo when that generation is the current `seq_gen`.
std::optional<std::uint64_t> is_sequence_echo(std::string_view key);

// One mouse-button release as the mouse hook sees it.
struct MouseRelease {
  bool injected = false;                 // it carries the system's injected flag
  bool held = false;                     // its PHYS_HELD bit was set
  std::optional<std::uint16_t> held_bit; // its PHYS_HELD bit number, when it has one
  bool swallow = false;                  // the hook's own answer for the button
  bool button_down = false;              // its MOUSE_PHYS_BUTTONS bit was set
  std::string_view button;               // "LButton", "RButton", "MButton", "XButton1", ...
};
// Whether the release is swallowed: only when the hook would swallow it and its button was not
// held at the engine's start. Clears the PHYS_HELD bit a held button's release ends (for an
// injected release only while the button is not physically down) and, for a physical
// release, the button's MOUSE_PHYS_BUTTONS bit.
bool mouse_release_decision(const MouseRelease& release);

} // namespace qnvx::input
