// meter_command_table.h - the meter's page commands (meter_commands.h, buff_commands.h,
// pvp_commands.h, minute_commands.h, report_commands.h, debug_commands.h) with
// their argument keys and kinds, as the dispatcher joins them.
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::meter {

std::span<const web_host::CommandSpec> meter_command_table();

} // namespace qnvx::meter
