// minute_commands.h - the page commands of the one-minute test (minute_timer.h).
//
//   meter_minute_arm     {}  the fight saved and reset (every page cleared), the test armed;
//                            its state, normally {state: "armed", remainMs: 0, windowMs: 60000}
//   meter_minute_cancel  {}  the test forgotten, then the fight saved and reset; the idle state
//   meter_minute_state   {}  the current state; idle without an engine
// Arm and cancel answer "meter engine not ready" without an engine. Arm resets first, since the
// reset clears the test.
#pragma once

#include "web_host/command_args.h"

namespace qnvx::meter {

web_host::Reply meter_minute_arm_command(const web_host::CommandArgs& args,
                                         platform::AppShell& shell);
web_host::Reply meter_minute_cancel_command(const web_host::CommandArgs& args,
                                            platform::AppShell& shell);
web_host::Reply meter_minute_state_command(const web_host::CommandArgs& args,
                                           platform::AppShell& shell);

} // namespace qnvx::meter
