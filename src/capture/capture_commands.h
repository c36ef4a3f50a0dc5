// capture_commands.h - the page commands of packet capture.
//
//   repair_windivert_driver  {}  -> "ok", or the repair's error text. Runs on the blocking
//                                   pool (the repair can take a minute when downloads time
//                                   out); on success the health cache is dropped and
//                                   "config-changed" goes to every page.
#pragma once

#include "app/command_args.h"

namespace qnvx::capture {

app::Reply repair_windivert_driver(const app::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::capture
