// buff_commands.h - the page commands of the buff monitor and the buff editors.
//
//   meter_buff_candidates  {}  {classes: {class: {candidates: [short codes]}}, icons: {short:
//                              url}, names: {code: name}, classesOrder: [the nine classes],
//                              actorClass: the main actor's class or null}
//   meter_buff_icons       {}  {short code: url}
//   meter_buff_snapshot    {}  [main actor id or null, current target id or 0, [BuffEvent]]
//   meter_buff_context     {}  {actorClass: text or null}
// None fails without the engine: the replies then hold null, 0 or nothing.
#pragma once

#include "web_host/command_args.h"

namespace qnvx::meter {

web_host::Reply meter_buff_candidates_command(const web_host::CommandArgs& args,
                                              platform::AppShell& shell);
web_host::Reply meter_buff_icons_command(const web_host::CommandArgs& args,
                                         platform::AppShell& shell);
web_host::Reply meter_buff_snapshot_command(const web_host::CommandArgs& args,
                                            platform::AppShell& shell);
web_host::Reply meter_buff_context_command(const web_host::CommandArgs& args,
                                           platform::AppShell& shell);

} // namespace qnvx::meter
