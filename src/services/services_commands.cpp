#include "services/services_commands.h"

#include "services/event_reminder_commands.h"

namespace qnvx::services {
namespace {

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec evt_diag_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec set_events_server_args[] = {{"serverId", K::text}};
constexpr web_host::ArgSpec save_custom_events_args[] = {{"json", K::text}};
constexpr web_host::ArgSpec events_feed_refresh_args[] = {{"force", K::flag}};

constexpr web_host::CommandSpec kCommands[] = {
    {"evt_diag", Runs::sync, false, evt_diag_args, evt_diag_command},
    {"updater_check", Runs::async, false, {}, web_host::not_built_yet},
    {"events_revision", Runs::sync, true, {}, web_host::not_built_yet},
    {"updater_install", Runs::async, false, {}, web_host::not_built_yet},
    {"events_data_json", Runs::sync, false, {}, web_host::not_built_yet},
    {"set_events_server", Runs::sync, false, set_events_server_args, web_host::not_built_yet},
    {"events_feed_status", Runs::sync, false, {}, web_host::not_built_yet},
    {"save_custom_events", Runs::sync, false, save_custom_events_args, web_host::not_built_yet},
    {"events_feed_refresh", Runs::sync, false, events_feed_refresh_args, web_host::not_built_yet},
};

} // namespace

std::span<const web_host::CommandSpec> services_commands() {
  return kCommands;
}

} // namespace qnvx::services
