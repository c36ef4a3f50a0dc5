#include "feedback/feedback_commands.h"

namespace qnvx::feedback {
namespace {

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec sound_preview_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec set_event_mute_args[] = {{"key", K::text}, {"muted", K::flag}};
constexpr web_host::ArgSpec fx_overlay_play_args[] = {
    {"fx", K::text},          {"dur", K::u64},           {"op", K::number},
    {"prio", K::text},        {"maxSim", K::u32},        {"extend", K::flag, true},
    {"warnMs", K::u64, true}, {"noWarn", K::flag, true}, {"follow", K::flag, true},
    {"tag", K::text, true}};
constexpr web_host::ArgSpec sound_pick_file_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec sound_clear_file_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec sound_set_config_args[] = {{"cfg", K::any}};
constexpr web_host::ArgSpec fx_overlay_hide_ack_args[] = {{"gen", K::u64, true},
                                                          {"result", K::text}};
constexpr web_host::ArgSpec set_all_event_mutes_args[] = {{"muted", K::flag}};
constexpr web_host::ArgSpec highlight_export_image_args[] = {{"endedAtSecs", K::u64}};
constexpr web_host::ArgSpec highlight_set_settings_args[] = {{"cfg", K::any}};
constexpr web_host::ArgSpec highlight_preview_voice_args[] = {{"slot", K::text}};

constexpr web_host::CommandSpec kCommands[] = {
    {"sound_preview", Runs::sync, false, sound_preview_args, web_host::not_built_yet},
    {"set_event_mute", Runs::sync, false, set_event_mute_args, web_host::not_built_yet},
    {"fx_overlay_hide", Runs::sync, false, {}, web_host::not_built_yet},
    {"fx_overlay_play", Runs::async, false, fx_overlay_play_args, web_host::not_built_yet},
    {"sound_pick_file", Runs::async, false, sound_pick_file_args, web_host::not_built_yet},
    {"fx_overlay_state", Runs::sync, false, {}, web_host::not_built_yet},
    {"sound_clear_file", Runs::sync, false, sound_clear_file_args, web_host::not_built_yet},
    {"sound_get_config", Runs::sync, false, {}, web_host::not_built_yet},
    {"sound_set_config", Runs::sync, false, sound_set_config_args, web_host::not_built_yet},
    {"fx_target_is_boss", Runs::sync, false, {}, web_host::not_built_yet},
    {"highlight_save_dir", Runs::sync, false, {}, web_host::not_built_yet},
    {"fx_overlay_hide_ack", Runs::sync, false, fx_overlay_hide_ack_args, web_host::not_built_yet},
    {"set_all_event_mutes", Runs::sync, false, set_all_event_mutes_args, web_host::not_built_yet},
    {"sound_builtin_voices", Runs::sync, false, {}, web_host::not_built_yet},
    {"highlight_export_image", Runs::sync, false, highlight_export_image_args,
     web_host::not_built_yet},
    {"highlight_get_settings", Runs::sync, false, {}, web_host::not_built_yet},
    {"highlight_set_settings", Runs::sync, false, highlight_set_settings_args,
     web_host::not_built_yet},
    {"fx_overlay_take_pending", Runs::sync, false, {}, web_host::not_built_yet},
    {"highlight_preview_voice", Runs::sync, false, highlight_preview_voice_args,
     web_host::not_built_yet},
    {"highlight_save_dir_pick", Runs::async, false, {}, web_host::not_built_yet},
    {"highlight_save_dir_clear", Runs::sync, false, {}, web_host::not_built_yet},
};

} // namespace

std::span<const web_host::CommandSpec> feedback_commands() {
  return kCommands;
}

} // namespace qnvx::feedback
