// debug_commands.h - page commands that push a buff record or a main-actor identity into the
// running meter by hand, to try the buff monitor and the identity handling without the game.
//
// No page calls them. Both refuse with "debug mode off" unless debug mode is on, and with
// "engine not ready" while the meter engine does not exist.
//
//   dbg_buff_feed {targetId, actorId, skillCode, durationMs, fresh, serverExpiresMs?}
//       the record goes the way of a decoded buff record; the reply is
//       "active={true|false} endIn={ms}ms stack={n}", endIn negative once the buff has ended
//   dbg_set_main_actor {id}
//       the store takes the id as its main actor, named "DEBUG"; no value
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

} // namespace qnvx::meter
