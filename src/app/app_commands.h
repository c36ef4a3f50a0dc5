// app_commands.h - the page commands of the application core.
#pragma once

#include "app/command_args.h"

namespace qnvx::app {

// quit_app: the quit sequence; the exit follows a moment later on the event loop.
Reply quit_app_command(const CommandArgs& args, platform::AppShell& shell);
// set_debug_mode {enabled}.
Reply set_debug_mode_command(const CommandArgs& args, platform::AppShell& shell);
// set_lang {lang}: the back end's language, and the tray menu rebuilt in it.
Reply set_lang_command(const CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::app
