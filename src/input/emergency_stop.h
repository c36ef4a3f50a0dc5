// emergency_stop.h - Ctrl+Alt+F12: the key engine brought to idle at once, or the process
// ended when something keeps it running.
//
// Arming starts the "emergency-killer" thread, which sets the phase idle, clears the current
// key and ends a playing sequence, then watches the phase for 800 ms. Idle within that time:
// the process lives on and the combination can arm again. Still not idle: whatever the key
// output holds down is let go of, on a thread of its own and for at most 100 ms, and the
// process ends with exit code 42. Both outcomes, and the arming, go to the crash log.
#pragma once

#include <atomic>
#include <chrono>

namespace qnvx::input {

inline constexpr std::chrono::milliseconds kEmergencyGrace{800};
inline constexpr int kEmergencyExitCode = 42;

// EMERGENCY_ARMED: from the arming until the killer thread saw the engine idle.
inline std::atomic<bool> EMERGENCY_ARMED{false};

// Arms the stop unless it is armed. Never blocks: the hook procedure's call.
void arm_emergency_stop();

} // namespace qnvx::input
