// app_commands.h - the page commands of the application core.
#pragma once

#include <span>

#include "web_host/command_table.h"

namespace qnvx::app {

// quit_app: the quit sequence; the exit follows a moment later on the event loop.
web_host::Reply quit_app_command(const web_host::CommandArgs& args, platform::AppShell& shell);
// set_debug_mode {enabled}.
web_host::Reply set_debug_mode_command(const web_host::CommandArgs& args,
                                       platform::AppShell& shell);
// repair_windivert_driver {} -> "ok", or the repair's error text. Runs on the blocking pool
// (the repair can take a minute when downloads time out); on success the health cache is
// dropped and "config-changed" goes to every page.
web_host::Reply repair_windivert_driver(const web_host::CommandArgs& args,
                                        platform::AppShell& shell);
// set_lang {lang}: the back end's language, and the tray menu rebuilt in it.
web_host::Reply set_lang_command(const web_host::CommandArgs& args, platform::AppShell& shell);
// ui_dbg_log {msg}: "[UI-WEB] {msg}" in debug mode, the page's text made one line of at most
// 2 KiB.
web_host::Reply ui_dbg_log_command(const web_host::CommandArgs& args, platform::AppShell& shell);
// set_direction_monitor {enabled}: stored, then "config-changed"; or the save's error.
web_host::Reply set_direction_monitor_command(const web_host::CommandArgs& args,
                                              platform::AppShell& shell);

// The commands above, and the settings and diagnostics commands of the core still to come.
std::span<const web_host::CommandSpec> app_commands();

} // namespace qnvx::app
