// hotkey_simulator.h - a diagnostics aid that runs the global hotkeys' actions from a command
// file instead of key presses.
//
// Only while QNVX_HOTKEY_SIM and QNVX_DEBUG are both exactly "1" (read once per run) does a
// thread look at "hotkey-sim.cmd" beside the executable every 300 ms. Its text, trimmed and
// with ASCII letters in upper case, is one command; the file is emptied before the command
// runs, so that each runs once, and a file with nothing but white space is left alone:
//
//   C  the chat hotkey's action           H  the meter window shown or hidden
//   L  "meter-hotkey-lock"                R  the meter reset, once there is a meter
//   S  the chat self-test, on a thread of its own
//
// Any other text is logged as unknown. C and S need the application handle and do nothing
// before it is bound. Each command writes its "[HOTKEY]" line, in debug mode only; file errors
// are silent.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/env.h"
#include "platform/stop.h"

namespace qnvx::input {

inline constexpr std::string_view kHotkeySimFile = "hotkey-sim.cmd";
inline constexpr std::chrono::milliseconds kHotkeySimPoll{300};

// Whether the environment switches the simulator on.
bool hotkey_simulator_switch(const platform::Env& env);
// The simulator's loop: sleeps, then looks at the command file, until `stop` (in the program
// never), on the platform clock.
void run_hotkey_simulator(platform::Stop stop);
// Runs one command, already trimmed and in upper case.
void run_hotkey_sim_command(std::string_view command);

} // namespace qnvx::input
