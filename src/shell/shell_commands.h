// shell_commands.h - the page commands of the windows: the ball, the overlays, the meter
// sub-windows and the main page's website address.
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::shell {

std::span<const web_host::CommandSpec> shell_commands();

} // namespace qnvx::shell
