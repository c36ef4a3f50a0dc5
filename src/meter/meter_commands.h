// meter_commands.h - the page commands of the meter service and the combat store.
#pragma once

#include "app/command_args.h"

namespace qnvx::meter {

// The answer of every meter command while the meter engine does not exist.
app::Reply engine_not_ready(const app::CommandArgs& args, platform::AppShell& shell);
// meter_set_filters: parked until the engine exists, then written into the combat state.
app::Reply meter_set_filters_command(const app::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::meter
