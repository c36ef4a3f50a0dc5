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

#include "web_host/command_args.h"

namespace qnvx::capture {

web_host::Reply repair_windivert_driver(const web_host::CommandArgs& args,
                                        platform::AppShell& shell);
web_host::Reply dbg_feed_hex(const web_host::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::capture
