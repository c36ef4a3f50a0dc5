// overlay_reset.h - reset_overlay_positions: every overlay back at its default place, and the
// ball at the right edge of the primary monitor.
//
// Every remembered overlay position is forgotten (overlay-pos.json emptied), each open overlay
// is put at the default place of its kind and that place remembered, and the ball goes to the
// right edge of the primary monitor (else of the virtual screen), vertically centred, 40
// logical pixels in; that position goes to the settings, the window or not. Saves still
// waiting for moves made before give up, and the reset's own moves are not remembered as the
// user's. Failures are only logged: every "[OVERLAY-RESET]" line is written whatever the
// debug mode. The reply is "已重置 {n} 个悬浮窗的位置" with the number of overlays moved.
#pragma once

#include "platform/app_shell.h"
#include "web_host/command_args.h"

namespace qnvx::shell {

web_host::Reply reset_overlay_positions_command(const web_host::CommandArgs& args,
                                                platform::AppShell& shell);

} // namespace qnvx::shell
