// command_table.h - the form in which a subsystem offers its page commands: a table of
// names, argument keys and kinds, and handlers, which the composition root joins into the
// one table that routes the pages' calls.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/status.h"
#include "web_host/command_args.h"

namespace qnvx::web_host {

enum class Runs : std::uint8_t { sync, async };

struct CommandSpec {
  std::string_view name;
  Runs runs;
  bool guarded; // reads state on the main thread: runs under a guard against panics
  std::span<const ArgSpec> args;
  CommandHandler handler;
};

// The reply of a command that only succeeds or fails: null, or the failure's text.
Reply null_or_error(const Status& status);

// The answer of a command whose subsystem is not built yet.
Reply not_built_yet(const CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::web_host
