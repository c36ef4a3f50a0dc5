// meter_commands.h - the page commands of the meter service and the combat store.
//
//   meter_start                {}            null; "meter engine not ready" without an engine
//   meter_stop                 {}            null, with or without an engine
//   meter_reset                {emitEmpty?}  null (a missing or null emitEmpty is true);
//                                            "meter engine not ready" without an engine
//   meter_status               {}            {running, captureHealth, degraded, engine:
//                                            {tickMs, receiveBufferBytes, stallMs}}: the
//                                            meter tick, the capture's receive buffer and
//                                            the combat decoder's stall timeout
//   meter_diag_check           {}            null; "meter-diag" {degraded, code, message} when
//                                            the degraded state differs from the last check's
//   meter_snapshot             {}            the current MeterSnapshot, or null
//   meter_current_focus_actor  {}            the focus actor's id, or null
//   meter_focus_actor          {actorId?}    null; "meter-focus-actor" {actorId} on a change
//   meter_ping                 {}            {pingMs}: the current latency or null
//   meter_dbg_log              {msg}         null; "[METER-WEB] {msg}" in debug mode
//   meter_set_filters          see meter_engine.h
//   meter_ui_icons             {}            {skills, classes, boss, aether} (meter_icons.h)
//   meter_skill_names          {}            {code: name} of the store, {} without an engine
//   meter_aether               {}            {ready: true, owner, base, bonus, total, updatedMs}
//                                            of the main character (aether.h), else
//                                            {ready: false}
//   server_clock_offset_ms     {}            the estimated server clock minus the local clock
//                                            in ms: the store's learned offset, else 0 (the
//                                            first 0 of the run logs "[CLOCK] offset=0
//                                            reason=...", in every mode)
// A capture health is degraded when its "status" is anything but the text "ok". The reading
// commands run guarded by the dispatcher: a panic in one is written to the crash log and
// answered "{command}: internal error (guarded)".
#pragma once

#include "web_host/command_args.h"

namespace qnvx::meter {

// The capture health as the diagnosis shows it: a degraded status is hidden while the
// running meter's damage-records counter still moves.
web_host::Json capture_diag_status();

// The answer of every meter command while the meter engine does not exist.
web_host::Reply engine_not_ready(const web_host::CommandArgs& args, platform::AppShell& shell);
// meter_set_filters: parked until the engine exists, then written into the combat state.
web_host::Reply meter_set_filters_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell);

web_host::Reply meter_start_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply meter_stop_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply meter_reset_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply meter_status_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply meter_diag_check_command(const web_host::CommandArgs& args,
                                         platform::AppShell& shell);
web_host::Reply meter_snapshot_command(const web_host::CommandArgs& args,
                                       platform::AppShell& shell);
web_host::Reply meter_current_focus_actor_command(const web_host::CommandArgs& args,
                                                  platform::AppShell& shell);
web_host::Reply meter_focus_actor_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell);
web_host::Reply meter_ping_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply meter_dbg_log_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply meter_ui_icons_command(const web_host::CommandArgs& args,
                                       platform::AppShell& shell);
web_host::Reply meter_skill_names_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell);
web_host::Reply meter_aether_command(const web_host::CommandArgs& args, platform::AppShell& shell);
web_host::Reply server_clock_offset_ms_command(const web_host::CommandArgs& args,
                                               platform::AppShell& shell);

} // namespace qnvx::meter
