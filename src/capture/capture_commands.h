// capture_commands.h - the page commands of packet capture.
//
//   repair_windivert_driver  {}  -> "ok", or the repair's error text. Runs on the blocking
//                                   pool (the repair can take a minute when downloads time
//                                   out); on success the health cache is dropped and
//                                   "config-changed" goes to every page.
//   dbg_feed_hex  {hex: text}  -> "parsed={true|false} len={n}": the bytes of the hand-typed
//                                 hex (hex_bytes_of_text) through the buff parser; refused
//                                 with "debug mode off" outside debug mode and "empty hex"
//                                 when no piece reads as a byte.
#pragma once

#include "app/command_args.h"

namespace qnvx::capture {

app::Reply repair_windivert_driver(const app::CommandArgs& args, platform::AppShell& shell);
app::Reply dbg_feed_hex(const app::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::capture
