// debug_commands.h - page commands that push a buff record, a main-actor identity or a
// hand-typed buff message into the running meter, to try the buff monitor and the identity
// handling without the game.
//
// No page calls them. All refuse with "debug mode off" unless debug mode is on; the first two
// also with "engine not ready" while the meter engine does not exist.
//
//   dbg_buff_feed {targetId, actorId, skillCode, durationMs, fresh, serverExpiresMs?}
//       the record goes the way of a decoded buff record; the reply is
//       "active={true|false} endIn={ms}ms stack={n}", endIn negative once the buff has ended
//   dbg_set_main_actor {id}
//       the store takes the id as its main actor, named "DEBUG"; no value
//   dbg_feed_hex {hex: text}  -> "parsed={true|false} len={n}": the bytes of the hand-typed
//       hex (capture::hex_bytes_of_text) through the buff parser, its records to the meter;
//       refused with "empty hex" when no piece reads as a byte
#pragma once

#include <cstdint>
#include <string>

#include "web_host/command_args.h"

namespace qnvx::meter {

struct BuffEvent;

// The reply of dbg_buff_feed for the buff's state at `now_ms` (Unix ms).
std::string buff_feed_reply(const BuffEvent& event, std::uint64_t now_ms);

web_host::Reply dbg_buff_feed_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply dbg_set_main_actor_command(const web_host::CommandArgs& args,
                                           platform::AppShell& shell);
web_host::Reply dbg_feed_hex(const web_host::CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::meter
