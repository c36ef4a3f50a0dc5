// tray.h - the tray icon "main-tray" with its menu, and the program's menu handlers.
//
// The menu holds "main" (open the main window), "show" (show the ball), "toggle" (start or
// stop the key engine) and "quit", in the current language. A left click on the icon shows
// and focuses the main window. Closing the main window only hides it, so the tray is how
// the program comes back.
#pragma once

#include <string_view>

#include "platform/app_shell.h"

namespace qnvx::app {

inline constexpr std::string_view kTrayId = "main-tray";

// Builds the tray icon with its menu; a failure fails the setup step.
Status build_tray(platform::AppShell& shell);
// Gives the tray its menu again in the current language (after set_lang).
void rebuild_tray_menu(platform::AppShell& shell);

// The tray's own handlers.
void on_tray_icon_click(platform::AppShell& shell);
void on_tray_menu_event(platform::AppShell& shell, std::string_view item_id);
// The handler of the program's other native menus (the ball's context menu): "hide",
// "toggle" and "quit".
void on_menu_event(platform::AppShell& shell, std::string_view item_id);

} // namespace qnvx::app
