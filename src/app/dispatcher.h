// dispatcher.h - the one way every page reaches the back end: the table of the page commands
// with their argument keys and kinds, joined from the tables that the application core and
// each subsystem offer, and invoke_handler, which routes a call.
//
// A name is matched exactly (by its length first, then byte for byte; nothing is allocated
// or hashed). The arguments are read in parameter order before the handler runs; the first
// missing or ill-kinded one refuses the call with "invalid args `{key}` for command
// `{command}`: {reason}". Synchronous commands run on the calling (main) thread; the
// asynchronous ones run on the task pool and answer when they finish. Commands that read
// state run guarded: a panic gives "{command}: internal error (guarded)".
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "web_host/command_table.h"

namespace qnvx::app {

using web_host::CommandSpec; // guarded ones run under guard_read_command
using web_host::Runs;

// Every command, ordered by name length, then by name.
std::span<const CommandSpec> command_table();
// The command of exactly this name; null for any other text.
const CommandSpec* find_command(std::string_view name);

// The arguments of a call in parameter order, or the argument-error text.
std::expected<std::vector<web_host::ArgValue>, std::string>
read_command_args(const CommandSpec& command, const web_host::Json& args);

// Routes one page call: false (nothing answered) when the name is no command.
bool invoke_handler(web_host::PageCall& call, platform::AppShell& shell);

} // namespace qnvx::app
