// run_command.h - one page command through the dispatcher's table, as a page's call would
// run it: its arguments read by the command layer, then its handler on a headless shell.
#pragma once

#include <string_view>

#include "app/dispatcher.h"
#include "platform/headless_shell.h"

namespace qnvx::testing {

inline app::Reply run_command(std::string_view name, const app::Json& args) {
  const app::CommandSpec* spec = app::find_command(name);
  auto values = app::read_command_args(*spec, args);
  if (!values) return std::unexpected(values.error());
  platform::HeadlessShell shell({});
  return spec->handler(app::CommandArgs(spec->name, *values), shell);
}

} // namespace qnvx::testing
