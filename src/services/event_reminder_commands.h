// event_reminder_commands.h - the page command of the timetable that works without the
// timetable itself: the live meter's reminder strip logs through it.
//
//   evt_diag  {msg}  null; "[EVT-DIAG] {msg}" in every mode
#pragma once

#include "web_host/command_args.h"

namespace qnvx::services {

web_host::Reply evt_diag_command(const web_host::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::services
