// sense_commands.h - the page commands of the sense windows.
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::sense {

std::span<const web_host::CommandSpec> sense_commands();

} // namespace qnvx::sense
