// window_commands.h - the page commands of the overlay windows.
//
//   meter_overlay_show          show       null; the meter shown or hidden
//   meter_overlay_visible       none       whether the meter is shown
//   meter_subwindow_hide        kind       null, or "unknown subwindow kind: {kind}"; a sense
//                                          window is recorded closed and SENSE_USER_CLOSED
//                                          set; "meter-subwindow-hidden" {kind} in any case
//   meter_overlay_show_passive  kind       null, or "unknown passive-show kind: {kind}" for
//                                          any kind but "target": shown without the focus,
//                                          on top
//   suppress_overlay_move_save  none       null; the next 0.8 s of moves are not remembered
//   set_window_click_through    target, on null, the save's error, or "window not found:
//                                          {label} (可能尚未创建)"; the ball's and the
//                                          highlight's setting is stored and announced
//                                          first, window or not
//   meter_cursor_over_area      none       {overFloat, overSkill}: whether the pointer is
//                                          over the shown meter and skill windows
//   toggle_panel                none       null; the main window shown or hidden by the event
//                                          channel's worker
//   reset_overlay_positions     none       "已重置 {n} 个悬浮窗的位置" (overlay_reset.h)
//
// A missing window or a failed window call is passed over, except where a reply says so.
#pragma once

#include "platform/app_shell.h"
#include "web_host/command_args.h"

namespace qnvx::shell {

web_host::Reply meter_overlay_show_command(const web_host::CommandArgs& args,
                                           platform::AppShell& shell);
web_host::Reply meter_overlay_visible_command(const web_host::CommandArgs& args,
                                              platform::AppShell& shell);
web_host::Reply meter_subwindow_hide_command(const web_host::CommandArgs& args,
                                             platform::AppShell& shell);
web_host::Reply meter_overlay_show_passive_command(const web_host::CommandArgs& args,
                                                   platform::AppShell& shell);
web_host::Reply suppress_overlay_move_save_command(const web_host::CommandArgs& args,
                                                   platform::AppShell& shell);
web_host::Reply set_window_click_through_command(const web_host::CommandArgs& args,
                                                 platform::AppShell& shell);
web_host::Reply meter_cursor_over_area_command(const web_host::CommandArgs& args,
                                               platform::AppShell& shell);
web_host::Reply toggle_panel_command(const web_host::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::shell
