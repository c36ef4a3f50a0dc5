// input_commands.h - the page commands of the key engine: keys, profiles, hotkeys and skill
// sequences (quick chat's are in chat_commands.h).
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::input {

std::span<const web_host::CommandSpec> input_commands();

} // namespace qnvx::input
