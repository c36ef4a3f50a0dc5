#include "shell/shell_commands.h"

#include "shell/ball_commands.h"
#include "shell/overlay_reset.h"
#include "shell/subwindow_opener.h"
#include "shell/website.h"
#include "shell/window_commands.h"

namespace qnvx::shell {
namespace {

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec set_ball_lock_args[] = {{"on", K::flag}};
constexpr web_host::ArgSpec set_ball_size_args[] = {{"size", K::number}};
constexpr web_host::ArgSpec set_ball_position_args[] = {{"x", K::number}, {"y", K::number}};
constexpr web_host::ArgSpec meter_overlay_show_args[] = {{"show", K::flag}};
constexpr web_host::ArgSpec meter_subwindow_hide_args[] = {{"kind", K::text}};
constexpr web_host::ArgSpec meter_subwindow_show_args[] = {{"kind", K::text}};
constexpr web_host::ArgSpec highlight_overlay_toggle_args[] = {{"on", K::flag}};
constexpr web_host::ArgSpec set_window_click_through_args[] = {{"target", K::text},
                                                               {"on", K::flag}};
constexpr web_host::ArgSpec meter_overlay_show_passive_args[] = {{"kind", K::text}};

constexpr web_host::CommandSpec kCommands[] = {
    {"show_ball", Runs::sync, false, {}, show_ball_command},
    {"toggle_panel", Runs::sync, false, {}, toggle_panel_command},
    {"set_ball_lock", Runs::sync, false, set_ball_lock_args, set_ball_lock_command},
    {"set_ball_size", Runs::sync, false, set_ball_size_args, set_ball_size_command},
    {"ball_context_menu", Runs::sync, false, {}, ball_context_menu_command},
    {"get_ball_position", Runs::sync, false, {}, get_ball_position_command},
    {"set_ball_position", Runs::sync, false, set_ball_position_args, set_ball_position_command},
    {"meter_overlay_show", Runs::sync, false, meter_overlay_show_args, meter_overlay_show_command},
    {"meter_subwindow_hide", Runs::sync, false, meter_subwindow_hide_args,
     meter_subwindow_hide_command},
    {"meter_subwindow_show", Runs::async, false, meter_subwindow_show_args,
     meter_subwindow_show_command},
    {"meter_overlay_visible", Runs::sync, false, {}, meter_overlay_visible_command},
    {"meter_cursor_over_area", Runs::sync, false, {}, meter_cursor_over_area_command},
    {"reset_overlay_positions", Runs::sync, false, {}, reset_overlay_positions_command},
    {"highlight_overlay_toggle", Runs::sync, false, highlight_overlay_toggle_args,
     web_host::not_built_yet},
    {"set_window_click_through", Runs::sync, false, set_window_click_through_args,
     set_window_click_through_command},
    {"meter_overlay_show_passive", Runs::sync, false, meter_overlay_show_passive_args,
     meter_overlay_show_passive_command},
    {"suppress_overlay_move_save", Runs::sync, false, {}, suppress_overlay_move_save_command},
    {"website_address", Runs::sync, false, {}, website_address_command},
    {"lghub_download_address", Runs::sync, false, {}, lghub_download_address_command},
    {"web_service_origins", Runs::sync, false, {}, web_service_origins_command},
};

} // namespace

std::span<const web_host::CommandSpec> shell_commands() {
  return kCommands;
}

} // namespace qnvx::shell
