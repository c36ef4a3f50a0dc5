// pvp_commands.h - the page commands of the PvP side (pvp_list.h).
//
//   meter_pvp_stats      {}     [[nickname, {kills, assists, damage, deaths}], ...] of the
//                               scoreboard in its order, players without a nickname left out;
//                               [] without an engine
//   meter_set_pvp_mode   {on?}  true: the store makes PvP data whatever the page shows, so the
//                               request changes nothing but is logged ("[PVP]", every mode);
//                               "meter engine not ready" without an engine
//   pv_diag              {msg}  null; "[PVP-FE] {msg}" in every mode, with or without an engine
//   meter_target_status  {}     {found: false} without a current PvP target, else {found: true,
//                               actorId, name, job, buffs: [{code, remainMs}]}; {} without an
//                               engine
#pragma once

#include "web_host/command_args.h"

namespace qnvx::meter {

web_host::Reply meter_pvp_stats_command(const web_host::CommandArgs& args,
                                        platform::AppShell& shell);
web_host::Reply meter_set_pvp_mode_command(const web_host::CommandArgs& args,
                                           platform::AppShell& shell);
web_host::Reply pv_diag_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply meter_target_status_command(const web_host::CommandArgs& args,
                                            platform::AppShell& shell);

} // namespace qnvx::meter
