// tray.h - the tray icon and its menu.
#pragma once

#include "platform/app_shell.h"

namespace qnvx::app {

// Builds the tray icon with its menu; a failure fails the setup step.
Status build_tray(platform::AppShell& shell);
// Gives the tray the menu of items "show", "toggle" and "quit" in the current language.
void rebuild_tray_menu(platform::AppShell& shell);

} // namespace qnvx::app
