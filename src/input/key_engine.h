// key_engine.h - the key engine's run control: starting, stopping, toggling, the run clock.
//
//   idle or error --start, keys--> running --normal stop--> stopping --1 s--> idle
//   idle or error --start, no keys--> error             any --immediate stop--> idle
//
// A start clears the engine's key state and marks the sequence triggers already held, so that
// their events reach the game up to their release; a stop ends a playing sequence with
// "seq-finished" {reason "cancelled", cause "app-stop"}. The pages follow the engine through
// "phase-changed" (the phase's text) and "current-key" (a key name, or an empty text for
// none), posted on the event channel. Callers on any thread; nothing serialises them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/app_shell.h"

namespace qnvx::input {

// Running, or the error phase with the text of "err.no_key" when the active profile has no
// keys.
void engine_start();
// Immediate: straight to idle. Normal: to stopping, and idle one second later unless the
// phase has changed meanwhile; a normal stop while stopping does nothing.
void engine_stop(platform::AppShell& shell, bool immediate);
// Running: a normal stop. Stopping: an immediate stop, then a start. Idle or error: a start.
void toggle_engine(platform::AppShell& shell);
// One second more of run time, only while running.
void add_run_second();
// The keys of the active profile.
std::size_t active_profile_key_count();
// Posts `event` with a text payload on the event channel.
void emit_text_event(std::string_view event, std::string text);

} // namespace qnvx::input
