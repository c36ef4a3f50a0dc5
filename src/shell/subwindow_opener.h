// subwindow_opener.h - the meter, history and sense subwindows by kind: built the first time
// they are asked for, re-shown after.
//
//   meter_subwindow_show   kind   null, "unknown subwindow kind: {kind}" or "subwindow build
//                                 failed: {the shell's text}"; runs off the main thread
//
// A re-show emits "meter-subwindow-shown" {kind}; a build does not. "target" never takes the
// focus: built, it is shown passively; re-shown, it is left to meter_overlay_show_passive.
#pragma once

#include <string_view>

#include "platform/app_shell.h"
#include "web_host/command_args.h"

namespace qnvx::shell {

// Builds the subwindow of `kind` (SUBWINDOW_KINDS) at its remembered or default place, or
// shows the one built before. A sense window is recorded open whatever follows.
Status open_subwindow(platform::AppShell& shell, std::string_view kind);

web_host::Reply meter_subwindow_show_command(const web_host::CommandArgs& args,
                                             platform::AppShell& shell);

} // namespace qnvx::shell
