// event_reminder_commands.h - the page commands of the timetable that work without the
// timetable itself: the live meter's reminder strip logs through them and reads the server
// clock.
//
//   evt_diag                {msg}  null; "[EVT-DIAG] {msg}" in every mode
//   server_clock_offset_ms  {}     the estimated server clock minus the local clock in ms: the
//                                  meter store's learned offset, else 0, with the one line
//                                  "[CLOCK] offset=0 reason=..." of the process in every mode
#pragma once

#include "web_host/command_args.h"

namespace qnvx::services {

web_host::Reply evt_diag_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply server_clock_offset_ms_command(const web_host::CommandArgs& args,
                                               platform::AppShell& shell);

} // namespace qnvx::services
