#include "app/dispatcher.h"

#include <array>
#include <cstring>

#include "app/app_commands.h"
#include "app/diagnostics.h"
#include "app/tasks.h"
#include "base/json_codec.h"
#include "meter/debug_commands.h"
#include "meter/meter_commands.h"

namespace qnvx::app {
namespace {

using K = web_host::ArgKind;

constexpr web_host::ArgSpec add_key_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec pv_diag_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec evt_diag_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec set_lang_args[] = {{"lang", K::text}};
constexpr web_host::ArgSpec chat_send_args[] = {{"text", K::text}};
constexpr web_host::ArgSpec chat_debug_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec remove_key_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec sense_diag_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec set_hotkey_args[] = {{"slot", K::u64}, {"key", K::text}};
constexpr web_host::ArgSpec ui_dbg_log_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec update_key_args[] = {{"key", K::text},      {"intervalMs", K::u64},
                                                 {"humanize", K::flag}, {"jitterMs", K::u64},
                                                 {"mode", K::text},     {"tapCount", K::u64}};
constexpr web_host::ArgSpec meter_reset_args[] = {{"emitEmpty", K::flag, true}};
constexpr web_host::ArgSpec new_profile_args[] = {{"name", K::text}};
constexpr web_host::ArgSpec set_backend_args[] = {{"backend", K::text}};
constexpr web_host::ArgSpec dbg_feed_hex_args[] = {{"hex", K::text}};
constexpr web_host::ArgSpec save_profile_args[] = {{"name", K::text}};
constexpr web_host::ArgSpec dbg_buff_feed_args[] = {
    {"targetId", K::u32},   {"actorId", K::u32}, {"skillCode", K::u32},
    {"durationMs", K::u64}, {"fresh", K::flag},  {"serverExpiresMs", K::u64, true}};
constexpr web_host::ArgSpec meter_dbg_log_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec set_ball_lock_args[] = {{"on", K::flag}};
constexpr web_host::ArgSpec set_ball_size_args[] = {{"size", K::number}};
constexpr web_host::ArgSpec sound_preview_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec delete_profile_args[] = {{"index", K::u64}};
constexpr web_host::ArgSpec export_profile_args[] = {{"index", K::u64}};
constexpr web_host::ArgSpec rename_profile_args[] = {{"index", K::u64}, {"name", K::text}};
constexpr web_host::ArgSpec set_debug_mode_args[] = {{"enabled", K::flag}};
constexpr web_host::ArgSpec set_event_mute_args[] = {{"key", K::text}, {"muted", K::flag}};
constexpr web_host::ArgSpec set_sys_repeat_args[] = {{"enabled", K::flag}};
constexpr web_host::ArgSpec switch_profile_args[] = {{"index", K::u64}};
constexpr web_host::ArgSpec chat_set_timing_args[] = {
    {"activateMs", K::u64}, {"imeWaitMs", K::u64}, {"stepMs", K::u64}, {"enterHoldMs", K::u64}};
constexpr web_host::ArgSpec fx_overlay_play_args[] = {
    {"fx", K::text},          {"dur", K::u64},           {"op", K::number},
    {"prio", K::text},        {"maxSim", K::u32},        {"extend", K::flag, true},
    {"warnMs", K::u64, true}, {"noWarn", K::flag, true}, {"follow", K::flag, true},
    {"tag", K::text, true}};
constexpr web_host::ArgSpec sound_pick_file_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec chat_set_enabled_args[] = {{"enabled", K::flag}};
constexpr web_host::ArgSpec chat_set_presets_args[] = {{"presets", K::texts}};
constexpr web_host::ArgSpec sound_clear_file_args[] = {{"key", K::text}};
constexpr web_host::ArgSpec sound_set_config_args[] = {{"cfg", K::any}};
constexpr web_host::ArgSpec meter_focus_actor_args[] = {{"actorId", K::u32, true}};
constexpr web_host::ArgSpec meter_set_filters_args[] = {{"bossOnly", K::flag},
                                                        {"myMuzhuangOnly", K::flag},
                                                        {"hideUnknownPlayers", K::flag},
                                                        {"pvpModeOn", K::flag, true},
                                                        {"maxPlayerCount", K::u64, true},
                                                        {"showPossibleBoss", K::flag, true},
                                                        {"noAutoReset", K::flag, true},
                                                        {"partyOnly", K::flag, true}};
constexpr web_host::ArgSpec set_ball_position_args[] = {{"x", K::number}, {"y", K::number}};
constexpr web_host::ArgSpec set_events_server_args[] = {{"serverId", K::text}};
constexpr web_host::ArgSpec chat_set_send_mode_args[] = {{"mode", K::text}};
constexpr web_host::ArgSpec dbg_set_main_actor_args[] = {{"id", K::u32}};
constexpr web_host::ArgSpec meter_overlay_show_args[] = {{"show", K::flag}};
constexpr web_host::ArgSpec meter_set_pvp_mode_args[] = {{"on", K::flag, true}};
constexpr web_host::ArgSpec save_custom_events_args[] = {{"json", K::text}};
constexpr web_host::ArgSpec sense_set_settings_args[] = {{"settings", K::any}};
constexpr web_host::ArgSpec set_skill_sequence_args[] = {{"seq", K::skill_sequence},
                                                         {"oldName", K::text, true}};
constexpr web_host::ArgSpec events_feed_refresh_args[] = {{"force", K::flag}};
constexpr web_host::ArgSpec fx_overlay_hide_ack_args[] = {{"gen", K::u64, true},
                                                          {"result", K::text}};
constexpr web_host::ArgSpec meter_aether_delete_args[] = {{"name", K::text}};
constexpr web_host::ArgSpec sense_set_watchlist_args[] = {{"payload", K::any}};
constexpr web_host::ArgSpec set_all_event_mutes_args[] = {{"muted", K::flag}};
constexpr web_host::ArgSpec meter_history_delete_args[] = {{"id", K::text}};
constexpr web_host::ArgSpec meter_subwindow_hide_args[] = {{"kind", K::text}};
constexpr web_host::ArgSpec meter_subwindow_show_args[] = {{"kind", K::text}};
constexpr web_host::ArgSpec delete_skill_sequence_args[] = {{"triggerKey", K::text},
                                                            {"name", K::text, true}};
constexpr web_host::ArgSpec meter_aether_set_note_args[] = {{"name", K::text}, {"note", K::text}};
constexpr web_host::ArgSpec set_direction_monitor_args[] = {{"enabled", K::flag}};
constexpr web_host::ArgSpec highlight_export_image_args[] = {{"endedAtSecs", K::u64}};
constexpr web_host::ArgSpec highlight_set_settings_args[] = {{"cfg", K::any}};
constexpr web_host::ArgSpec highlight_preview_voice_args[] = {{"slot", K::text}};
constexpr web_host::ArgSpec highlight_history_delete_args[] = {{"endedAtSecs", K::u64}};
constexpr web_host::ArgSpec highlight_overlay_toggle_args[] = {{"on", K::flag}};
constexpr web_host::ArgSpec pvp_history_delete_batch_args[] = {{"ids", K::texts}};
constexpr web_host::ArgSpec set_window_click_through_args[] = {{"target", K::text},
                                                               {"on", K::flag}};
constexpr web_host::ArgSpec meter_history_delete_batch_args[] = {{"ids", K::texts}};
constexpr web_host::ArgSpec meter_overlay_show_passive_args[] = {{"kind", K::text}};
constexpr web_host::ArgSpec meter_export_report_image_by_id_args[] = {{"id", K::text}};

// Ordered by name length, then by name, so a lookup only compares names of its length.
constexpr CommandSpec kCommands[] = {
    {"stop", Runs::sync, false, {}, not_built_yet},
    {"start", Runs::sync, false, {}, not_built_yet},
    {"toggle", Runs::sync, false, {}, not_built_yet},
    {"add_key", Runs::sync, false, add_key_args, not_built_yet},
    {"pv_diag", Runs::sync, false, pv_diag_args, meter::engine_not_ready},
    {"evt_diag", Runs::sync, false, evt_diag_args, not_built_yet},
    {"quit_app", Runs::sync, false, {}, quit_app_command},
    {"set_lang", Runs::sync, false, set_lang_args, set_lang_command},
    {"chat_hide", Runs::sync, false, {}, not_built_yet},
    {"chat_send", Runs::async, false, chat_send_args, not_built_yet},
    {"chat_show", Runs::sync, false, {}, not_built_yet},
    {"show_ball", Runs::sync, false, {}, not_built_yet},
    {"chat_debug", Runs::sync, false, chat_debug_args, not_built_yet},
    {"meter_ping", Runs::sync, false, {}, meter::meter_ping_command},
    {"meter_stop", Runs::sync, false, {}, meter::meter_stop_command},
    {"remove_key", Runs::sync, false, remove_key_args, not_built_yet},
    {"sense_diag", Runs::sync, false, sense_diag_args, not_built_yet},
    {"set_hotkey", Runs::sync, false, set_hotkey_args, not_built_yet},
    {"tick_clock", Runs::sync, false, {}, not_built_yet},
    {"ui_dbg_log", Runs::sync, false, ui_dbg_log_args, not_built_yet},
    {"update_key", Runs::sync, false, update_key_args, not_built_yet},
    {"chat_config", Runs::sync, false, {}, not_built_yet},
    {"meter_reset", Runs::sync, false, meter_reset_args, meter::meter_reset_command},
    {"meter_start", Runs::sync, false, {}, meter::meter_start_command},
    {"new_profile", Runs::sync, false, new_profile_args, not_built_yet},
    {"pvp_history", Runs::sync, true, {}, not_built_yet},
    {"sense_names", Runs::sync, false, {}, not_built_yet},
    {"set_backend", Runs::sync, false, set_backend_args, not_built_yet},
    {"dbg_feed_hex", Runs::sync, false, dbg_feed_hex_args, meter::dbg_feed_hex},
    {"get_snapshot", Runs::sync, true, {}, not_built_yet},
    {"meter_aether", Runs::sync, false, {}, not_built_yet},
    {"meter_status", Runs::sync, true, {}, meter::meter_status_command},
    {"save_profile", Runs::sync, false, save_profile_args, not_built_yet},
    {"toggle_panel", Runs::sync, false, {}, not_built_yet},
    {"dbg_buff_feed", Runs::sync, false, dbg_buff_feed_args, meter::dbg_buff_feed_command},
    {"meter_dbg_log", Runs::sync, false, meter_dbg_log_args, meter::meter_dbg_log_command},
    {"meter_history", Runs::sync, true, {}, not_built_yet},
    {"reset_hotkeys", Runs::sync, false, {}, not_built_yet},
    {"set_ball_lock", Runs::sync, false, set_ball_lock_args, not_built_yet},
    {"set_ball_size", Runs::sync, false, set_ball_size_args, not_built_yet},
    {"sound_preview", Runs::sync, false, sound_preview_args, not_built_yet},
    {"updater_check", Runs::async, false, {}, not_built_yet},
    {"delete_profile", Runs::sync, false, delete_profile_args, not_built_yet},
    {"export_profile", Runs::async, false, export_profile_args, not_built_yet},
    {"import_profile", Runs::async, false, {}, not_built_yet},
    {"meter_snapshot", Runs::sync, true, {}, meter::meter_snapshot_command},
    {"meter_ui_icons", Runs::sync, false, {}, meter::meter_ui_icons_command},
    {"rename_profile", Runs::sync, false, rename_profile_args, not_built_yet},
    {"sense_snapshot", Runs::sync, true, {}, not_built_yet},
    {"set_debug_mode", Runs::sync, false, set_debug_mode_args, set_debug_mode_command},
    {"set_event_mute", Runs::sync, false, set_event_mute_args, not_built_yet},
    {"set_sys_repeat", Runs::sync, false, set_sys_repeat_args, not_built_yet},
    {"switch_profile", Runs::sync, false, switch_profile_args, not_built_yet},
    {"chat_set_timing", Runs::sync, false, chat_set_timing_args, not_built_yet},
    {"events_revision", Runs::sync, true, {}, not_built_yet},
    {"fx_overlay_hide", Runs::sync, false, {}, not_built_yet},
    {"fx_overlay_play", Runs::async, false, fx_overlay_play_args, not_built_yet},
    {"meter_pvp_stats", Runs::sync, true, {}, meter::engine_not_ready},
    {"sound_pick_file", Runs::async, false, sound_pick_file_args, not_built_yet},
    {"updater_install", Runs::async, false, {}, not_built_yet},
    {"chat_set_enabled", Runs::sync, false, chat_set_enabled_args, not_built_yet},
    {"chat_set_presets", Runs::sync, false, chat_set_presets_args, not_built_yet},
    {"events_data_json", Runs::sync, false, {}, not_built_yet},
    {"fx_overlay_state", Runs::sync, false, {}, not_built_yet},
    {"meter_buff_icons", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_diag_check", Runs::sync, false, {}, meter::meter_diag_check_command},
    {"meter_minute_arm", Runs::sync, false, {}, meter::engine_not_ready},
    {"sound_clear_file", Runs::sync, false, sound_clear_file_args, not_built_yet},
    {"sound_get_config", Runs::sync, false, {}, not_built_yet},
    {"sound_set_config", Runs::sync, false, sound_set_config_args, not_built_yet},
    {"ball_context_menu", Runs::sync, false, {}, not_built_yet},
    {"fx_target_is_boss", Runs::sync, false, {}, not_built_yet},
    {"get_ball_position", Runs::sync, false, {}, not_built_yet},
    {"highlight_history", Runs::sync, false, {}, not_built_yet},
    {"meter_copy_report", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_focus_actor", Runs::sync, false, meter_focus_actor_args,
     meter::meter_focus_actor_command},
    {"meter_set_filters", Runs::sync, false, meter_set_filters_args,
     meter::meter_set_filters_command},
    {"meter_skill_names", Runs::sync, true, {}, meter::meter_skill_names_command},
    {"pvp_history_clear", Runs::sync, false, {}, not_built_yet},
    {"set_ball_position", Runs::sync, false, set_ball_position_args, not_built_yet},
    {"set_events_server", Runs::sync, false, set_events_server_args, not_built_yet},
    {"chat_set_send_mode", Runs::sync, false, chat_set_send_mode_args, not_built_yet},
    {"dbg_set_main_actor", Runs::sync, false, dbg_set_main_actor_args,
     meter::dbg_set_main_actor_command},
    {"events_feed_status", Runs::sync, false, {}, not_built_yet},
    {"get_skill_sequence", Runs::sync, false, {}, not_built_yet},
    {"highlight_save_dir", Runs::sync, false, {}, not_built_yet},
    {"meter_buff_context", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_minute_state", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_overlay_show", Runs::sync, false, meter_overlay_show_args, not_built_yet},
    {"meter_set_pvp_mode", Runs::sync, false, meter_set_pvp_mode_args, meter::engine_not_ready},
    {"save_custom_events", Runs::sync, false, save_custom_events_args, not_built_yet},
    {"sense_set_settings", Runs::sync, false, sense_set_settings_args, not_built_yet},
    {"sense_window_state", Runs::sync, false, {}, not_built_yet},
    {"set_skill_sequence", Runs::sync, false, set_skill_sequence_args, not_built_yet},
    {"events_feed_refresh", Runs::sync, false, events_feed_refresh_args, not_built_yet},
    {"fx_overlay_hide_ack", Runs::sync, false, fx_overlay_hide_ack_args, not_built_yet},
    {"get_hotkey_bindings", Runs::sync, false, {}, not_built_yet},
    {"meter_aether_delete", Runs::sync, true, meter_aether_delete_args, not_built_yet},
    {"meter_buff_snapshot", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_history_clear", Runs::sync, false, {}, not_built_yet},
    {"meter_minute_cancel", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_target_status", Runs::sync, false, {}, meter::engine_not_ready},
    {"sense_set_watchlist", Runs::sync, false, sense_set_watchlist_args, not_built_yet},
    {"set_all_event_mutes", Runs::sync, false, set_all_event_mutes_args, not_built_yet},
    {"meter_aether_history", Runs::sync, true, {}, not_built_yet},
    {"meter_history_delete", Runs::sync, false, meter_history_delete_args, not_built_yet},
    {"meter_history_export", Runs::async, false, {}, not_built_yet},
    {"meter_history_import", Runs::async, false, {}, not_built_yet},
    {"meter_subwindow_hide", Runs::sync, false, meter_subwindow_hide_args, not_built_yet},
    {"meter_subwindow_show", Runs::async, false, meter_subwindow_show_args, not_built_yet},
    {"sound_builtin_voices", Runs::sync, false, {}, not_built_yet},
    {"delete_skill_sequence", Runs::sync, false, delete_skill_sequence_args, not_built_yet},
    {"meter_aether_set_note", Runs::sync, false, meter_aether_set_note_args, not_built_yet},
    {"meter_buff_candidates", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_overlay_visible", Runs::sync, false, {}, not_built_yet},
    {"set_direction_monitor", Runs::sync, false, set_direction_monitor_args, not_built_yet},
    {"highlight_export_image", Runs::sync, false, highlight_export_image_args, not_built_yet},
    {"highlight_get_settings", Runs::sync, false, {}, not_built_yet},
    {"highlight_set_settings", Runs::sync, false, highlight_set_settings_args, not_built_yet},
    {"meter_chat_report_text", Runs::sync, false, {}, meter::engine_not_ready},
    {"meter_cursor_over_area", Runs::sync, false, {}, not_built_yet},
    {"server_clock_offset_ms", Runs::sync, false, {}, not_built_yet},
    {"fx_overlay_take_pending", Runs::sync, false, {}, not_built_yet},
    {"highlight_preview_voice", Runs::sync, false, highlight_preview_voice_args, not_built_yet},
    {"highlight_save_dir_pick", Runs::async, false, {}, not_built_yet},
    // Runs on the pool: a repair can wait a minute on its downloads, and no window may freeze.
    {"repair_windivert_driver", Runs::async, false, {}, repair_windivert_driver},
    {"reset_overlay_positions", Runs::sync, false, {}, not_built_yet},
    {"highlight_history_delete", Runs::sync, false, highlight_history_delete_args, not_built_yet},
    {"highlight_overlay_toggle", Runs::sync, false, highlight_overlay_toggle_args, not_built_yet},
    {"highlight_save_dir_clear", Runs::sync, false, {}, not_built_yet},
    {"pvp_history_delete_batch", Runs::sync, false, pvp_history_delete_batch_args, not_built_yet},
    {"set_window_click_through", Runs::sync, false, set_window_click_through_args, not_built_yet},
    {"meter_current_focus_actor", Runs::sync, true, {}, meter::meter_current_focus_actor_command},
    {"meter_export_report_image", Runs::sync, false, {}, not_built_yet},
    {"meter_history_delete_batch", Runs::sync, false, meter_history_delete_batch_args,
     not_built_yet},
    {"meter_overlay_show_passive", Runs::sync, false, meter_overlay_show_passive_args,
     not_built_yet},
    {"suppress_overlay_move_save", Runs::sync, false, {}, not_built_yet},
    {"meter_export_report_image_by_id", Runs::sync, false, meter_export_report_image_by_id_args,
     not_built_yet},
};

constexpr std::size_t kShortest = 4, kLongest = 31;

// kByLength[n] is the first command whose name has n bytes or more.
constexpr auto kByLength = [] {
  std::array<std::size_t, kLongest + 2> first{};
  std::size_t i = 0;
  for (std::size_t n = 0; n < first.size(); ++n) {
    while (i < std::size(kCommands) && kCommands[i].name.size() < n)
      ++i;
    first[n] = i;
  }
  return first;
}();

static_assert(
    [] {
      for (std::size_t i = 1; i < std::size(kCommands); ++i) {
        const auto a = kCommands[i - 1].name, b = kCommands[i].name;
        if (a.size() > b.size() || (a.size() == b.size() && !(a < b))) return false;
      }
      return std::size(kCommands) == 138 && kCommands[0].name.size() == kShortest &&
             kCommands[std::size(kCommands) - 1].name.size() == kLongest;
    }(),
    "the command table is ordered and complete");

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

template <class T>
std::expected<web_host::ArgValue, std::string> read_as(const web_host::Json& value) {
  auto read = base::json_form::read_value<T>(value);
  if (!read) return std::unexpected(read.error());
  return web_host::ArgValue(std::move(*read));
}

std::expected<web_host::ArgValue, std::string> read_arg(web_host::ArgKind kind,
                                                        const web_host::Json& value) {
  switch (kind) {
  case K::text:
    return read_as<std::string>(value);
  case K::flag:
    return read_as<bool>(value);
  case K::number:
    return read_as<double>(value);
  case K::u64:
    return read_as<std::uint64_t>(value);
  case K::u32:
    return read_as<std::uint32_t>(value);
  case K::texts:
    return read_as<std::vector<std::string>>(value);
  case K::any:
    return web_host::ArgValue(value);
  case K::skill_sequence:
    return read_as<base::SkillSequenceConfig>(value);
  }
  return std::unexpected(std::string("unknown argument kind"));
}

web_host::Reply run_command(const CommandSpec& command, const web_host::Json& args,
                            platform::AppShell& shell) {
  auto values = read_command_args(command, args);
  if (!values) return std::unexpected(values.error());
  const web_host::CommandArgs read(command.name, *values);
  if (!command.guarded) return command.handler(read, shell);
  return guard_read_command(
      command.name, [&] { return command.handler(read, shell); },
      std::unexpected(std::string(command.name) + ": internal error (guarded)"));
}

} // namespace

std::span<const CommandSpec> command_table() {
  return kCommands;
}

const CommandSpec* find_command(std::string_view name) {
  if (name.size() < kShortest || name.size() > kLongest) return nullptr;
  for (std::size_t i = kByLength[name.size()]; i < kByLength[name.size() + 1]; ++i)
    if (std::memcmp(kCommands[i].name.data(), name.data(), name.size()) == 0) return &kCommands[i];
  return nullptr;
}

std::expected<std::vector<web_host::ArgValue>, std::string>
read_command_args(const CommandSpec& command, const web_host::Json& args) {
  std::vector<web_host::ArgValue> values;
  values.reserve(command.args.size());
  for (const web_host::ArgSpec& spec : command.args) {
    auto it = args.is_object() ? args.find(spec.key) : args.end();
    const bool absent = it == args.end() || it->is_null();
    if (absent && spec.optional) {
      values.emplace_back(std::monostate{});
      continue;
    }
    if (it == args.end())
      return std::unexpected(argument_error(command.name, spec.key,
                                            "command " + std::string(command.name) +
                                                " missing required key " + std::string(spec.key)));
    auto value = read_arg(spec.kind, *it);
    if (!value) return std::unexpected(argument_error(command.name, spec.key, value.error()));
    values.push_back(std::move(*value));
  }
  return values;
}

bool invoke_handler(web_host::PageCall& call, platform::AppShell& shell) {
  const CommandSpec* command = find_command(call.name);
  if (!command) return false;
  if (command->runs == Runs::sync) {
    call.reply(run_command(*command, call.args, shell));
    return true;
  }
  spawn_task([command, args = std::move(call.args), reply = call.reply, &shell] {
    reply(run_command(*command, args, shell));
  });
  return true;
}

} // namespace qnvx::app
