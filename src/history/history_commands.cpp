#include "history/history_commands.h"

namespace qnvx::history {
namespace {

using K = web_host::ArgKind;
using web_host::Runs;

constexpr web_host::ArgSpec meter_aether_delete_args[] = {{"name", K::text}};
constexpr web_host::ArgSpec meter_history_delete_args[] = {{"id", K::text}};
constexpr web_host::ArgSpec meter_aether_set_note_args[] = {{"name", K::text}, {"note", K::text}};
constexpr web_host::ArgSpec highlight_history_delete_args[] = {{"endedAtSecs", K::u64}};
constexpr web_host::ArgSpec pvp_history_delete_batch_args[] = {{"ids", K::texts}};
constexpr web_host::ArgSpec meter_history_delete_batch_args[] = {{"ids", K::texts}};

constexpr web_host::CommandSpec kCommands[] = {
    {"pvp_history", Runs::sync, true, {}, web_host::not_built_yet},
    {"meter_history", Runs::sync, true, {}, web_host::not_built_yet},
    {"highlight_history", Runs::sync, false, {}, web_host::not_built_yet},
    {"pvp_history_clear", Runs::sync, false, {}, web_host::not_built_yet},
    {"meter_aether_delete", Runs::sync, true, meter_aether_delete_args, web_host::not_built_yet},
    {"meter_history_clear", Runs::sync, false, {}, web_host::not_built_yet},
    {"meter_aether_history", Runs::sync, true, {}, web_host::not_built_yet},
    {"meter_history_delete", Runs::sync, false, meter_history_delete_args, web_host::not_built_yet},
    {"meter_history_export", Runs::async, false, {}, web_host::not_built_yet},
    {"meter_history_import", Runs::async, false, {}, web_host::not_built_yet},
    {"meter_aether_set_note", Runs::sync, false, meter_aether_set_note_args,
     web_host::not_built_yet},
    {"highlight_history_delete", Runs::sync, false, highlight_history_delete_args,
     web_host::not_built_yet},
    {"pvp_history_delete_batch", Runs::sync, false, pvp_history_delete_batch_args,
     web_host::not_built_yet},
    {"meter_history_delete_batch", Runs::sync, false, meter_history_delete_batch_args,
     web_host::not_built_yet},
};

} // namespace

std::span<const web_host::CommandSpec> history_commands() {
  return kCommands;
}

} // namespace qnvx::history
