// history_commands.h - the page commands of the stored fights: the PvE, PvP, aether and
// highlight histories.
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::history {

std::span<const web_host::CommandSpec> history_commands();

} // namespace qnvx::history
