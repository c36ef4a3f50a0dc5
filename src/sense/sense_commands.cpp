#include "sense/sense_commands.h"

namespace qnvx::sense {
namespace {

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec sense_diag_args[] = {{"msg", K::text}};
constexpr web_host::ArgSpec sense_set_settings_args[] = {{"settings", K::any}};
constexpr web_host::ArgSpec sense_set_watchlist_args[] = {{"payload", K::any}};

constexpr web_host::CommandSpec kCommands[] = {
    {"sense_diag", Runs::sync, false, sense_diag_args, web_host::not_built_yet},
    {"sense_names", Runs::sync, false, {}, web_host::not_built_yet},
    {"sense_snapshot", Runs::sync, true, {}, web_host::not_built_yet},
    {"sense_set_settings", Runs::sync, false, sense_set_settings_args, web_host::not_built_yet},
    {"sense_window_state", Runs::sync, false, {}, web_host::not_built_yet},
    {"sense_set_watchlist", Runs::sync, false, sense_set_watchlist_args, web_host::not_built_yet},
};

} // namespace

std::span<const web_host::CommandSpec> sense_commands() {
  return kCommands;
}

} // namespace qnvx::sense
