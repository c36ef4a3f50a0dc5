// feedback_commands.h - the page commands of the sound cues, the effect overlay and the
// highlight settings.
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::feedback {

std::span<const web_host::CommandSpec> feedback_commands();

} // namespace qnvx::feedback
