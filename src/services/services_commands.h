// services_commands.h - the page commands of the online services: the updater and the events
// feed.
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::services {

std::span<const web_host::CommandSpec> services_commands();

} // namespace qnvx::services
