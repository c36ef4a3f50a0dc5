// debug_mode.h - debug mode on for a test, over an application state of its own.
#pragma once

#include "app/app_state.h"
#include "base/debug_log.h"

namespace qnvx::testing {

// Makes a fresh application state first, then turns debug mode on: the state's first use reads
// debug_mode from the settings, which would switch the mode off in the middle of a test. Call it
// once the fake platform (and the folder the test's log goes to) exists.
inline void switch_debug_mode_on() {
  app::reset_app_state();
  (void)app::app_state();
  base::DEBUG_MODE = true;
}

// Debug mode on for the guard's length.
struct DebugModeOn {
  DebugModeOn() { switch_debug_mode_on(); }
  ~DebugModeOn() { app::reset_app_state(); } // which also switches debug mode off
  DebugModeOn(const DebugModeOn&) = delete;
  DebugModeOn& operator=(const DebugModeOn&) = delete;
};

} // namespace qnvx::testing
