#include "shell/shell_commands.h"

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
    {"show_ball", Runs::sync, false, {}, web_host::not_built_yet},
    {"toggle_panel", Runs::sync, false, {}, web_host::not_built_yet},
    {"set_ball_lock", Runs::sync, false, set_ball_lock_args, web_host::not_built_yet},
    {"set_ball_size", Runs::sync, false, set_ball_size_args, web_host::not_built_yet},
    {"ball_context_menu", Runs::sync, false, {}, web_host::not_built_yet},
    {"get_ball_position", Runs::sync, false, {}, web_host::not_built_yet},
    {"set_ball_position", Runs::sync, false, set_ball_position_args, web_host::not_built_yet},
    {"meter_overlay_show", Runs::sync, false, meter_overlay_show_args, web_host::not_built_yet},
    {"meter_subwindow_hide", Runs::sync, false, meter_subwindow_hide_args, web_host::not_built_yet},
    {"meter_subwindow_show", Runs::async, false, meter_subwindow_show_args,
     web_host::not_built_yet},
    {"meter_overlay_visible", Runs::sync, false, {}, web_host::not_built_yet},
    {"meter_cursor_over_area", Runs::sync, false, {}, web_host::not_built_yet},
    {"reset_overlay_positions", Runs::sync, false, {}, web_host::not_built_yet},
    {"highlight_overlay_toggle", Runs::sync, false, highlight_overlay_toggle_args,
     web_host::not_built_yet},
    {"set_window_click_through", Runs::sync, false, set_window_click_through_args,
     web_host::not_built_yet},
    {"meter_overlay_show_passive", Runs::sync, false, meter_overlay_show_passive_args,
     web_host::not_built_yet},
    {"suppress_overlay_move_save", Runs::sync, false, {}, web_host::not_built_yet},
};

} // namespace

std::span<const web_host::CommandSpec> shell_commands() {
  return kCommands;
}

} // namespace qnvx::shell
