#include "meter/meter_command_table.h"

#include "meter/buff_commands.h"
#include "meter/debug_commands.h"
#include "meter/meter_commands.h"
#include "meter/minute_commands.h"
#include "meter/pvp_commands.h"
#include "meter/report_commands.h"

namespace qnvx::meter {
namespace {

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec pv_diag_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec meter_reset_args[] = {{"emitEmpty", K::flag, true}};
constexpr web_host::ArgSpec dbg_feed_hex_args[] = {{"hex", K::text}};
constexpr web_host::ArgSpec dbg_buff_feed_args[] = {
    {"targetId", K::u32},   {"actorId", K::u32}, {"skillCode", K::u32},
    {"durationMs", K::u64}, {"fresh", K::flag},  {"serverExpiresMs", K::u64, true}};
constexpr web_host::ArgSpec meter_dbg_log_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec meter_focus_actor_args[] = {{"actorId", K::u32, true}};
constexpr web_host::ArgSpec meter_set_filters_args[] = {{"bossOnly", K::flag},
                                                        {"myMuzhuangOnly", K::flag},
                                                        {"hideUnknownPlayers", K::flag},
                                                        {"pvpModeOn", K::flag, true},
                                                        {"maxPlayerCount", K::u64, true},
                                                        {"showPossibleBoss", K::flag, true},
                                                        {"noAutoReset", K::flag, true},
                                                        {"partyOnly", K::flag, true}};
constexpr web_host::ArgSpec dbg_set_main_actor_args[] = {{"id", K::u32}};
constexpr web_host::ArgSpec meter_set_pvp_mode_args[] = {{"on", K::flag, true}};
constexpr web_host::ArgSpec meter_export_report_image_by_id_args[] = {{"id", K::text}};

constexpr web_host::CommandSpec kCommands[] = {
    {"pv_diag", Runs::sync, false, pv_diag_args, pv_diag_command},
    {"meter_ping", Runs::sync, false, {}, meter_ping_command},
    {"meter_stop", Runs::sync, false, {}, meter_stop_command},
    {"meter_reset", Runs::sync, false, meter_reset_args, meter_reset_command},
    {"meter_start", Runs::sync, false, {}, meter_start_command},
    {"dbg_feed_hex", Runs::sync, false, dbg_feed_hex_args, dbg_feed_hex},
    {"meter_aether", Runs::sync, false, {}, meter_aether_command},
    {"meter_status", Runs::sync, true, {}, meter_status_command},
    {"dbg_buff_feed", Runs::sync, false, dbg_buff_feed_args, dbg_buff_feed_command},
    {"meter_dbg_log", Runs::sync, false, meter_dbg_log_args, meter_dbg_log_command},
    {"meter_snapshot", Runs::sync, true, {}, meter_snapshot_command},
    {"meter_ui_icons", Runs::sync, false, {}, meter_ui_icons_command},
    {"meter_pvp_stats", Runs::sync, true, {}, meter_pvp_stats_command},
    {"meter_buff_icons", Runs::sync, false, {}, meter_buff_icons_command},
    {"meter_diag_check", Runs::sync, false, {}, meter_diag_check_command},
    {"meter_minute_arm", Runs::sync, false, {}, meter_minute_arm_command},
    {"meter_copy_report", Runs::sync, false, {}, meter_copy_report_command},
    {"meter_focus_actor", Runs::sync, false, meter_focus_actor_args, meter_focus_actor_command},
    {"meter_set_filters", Runs::sync, false, meter_set_filters_args, meter_set_filters_command},
    {"meter_skill_names", Runs::sync, true, {}, meter_skill_names_command},
    {"dbg_set_main_actor", Runs::sync, false, dbg_set_main_actor_args, dbg_set_main_actor_command},
    {"meter_buff_context", Runs::sync, false, {}, meter_buff_context_command},
    {"meter_minute_state", Runs::sync, false, {}, meter_minute_state_command},
    {"meter_set_pvp_mode", Runs::sync, false, meter_set_pvp_mode_args, meter_set_pvp_mode_command},
    {"meter_buff_snapshot", Runs::sync, true, {}, meter_buff_snapshot_command},
    {"meter_minute_cancel", Runs::sync, false, {}, meter_minute_cancel_command},
    {"meter_target_status", Runs::sync, false, {}, meter_target_status_command},
    {"meter_buff_candidates", Runs::sync, false, {}, meter_buff_candidates_command},
    {"meter_chat_report_text", Runs::sync, false, {}, meter_chat_report_text_command},
    {"server_clock_offset_ms", Runs::sync, false, {}, server_clock_offset_ms_command},
    {"meter_current_focus_actor", Runs::sync, true, {}, meter_current_focus_actor_command},
    {"meter_export_report_image", Runs::sync, false, {}, web_host::not_built_yet},
    {"meter_export_report_image_by_id", Runs::sync, false, meter_export_report_image_by_id_args,
     web_host::not_built_yet},
};

} // namespace

std::span<const web_host::CommandSpec> meter_command_table() {
  return kCommands;
}

} // namespace qnvx::meter
