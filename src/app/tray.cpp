#include "app/tray.h"

#include "app/i18n.h"
#include "app/startup.h"
#include "input/key_engine.h"
#include "web_host/assets.h"

namespace qnvx::app {
namespace {

std::vector<platform::MenuItem> tray_menu() {
  return {{"main", i18n_text("menu.main")},
          {"show", i18n_text("menu.show")},
          {"toggle", i18n_text("menu.start")}, // the same text whatever the engine does
          {"quit", i18n_text("menu.quit")}};
}

std::span<const std::byte> tray_icon() {
  const web_host::Asset* icon = web_host::find_asset(web_host::web_assets(), "img/tray-icon.png");
  if (!icon) return {};
  return std::as_bytes(std::span(icon->bytes.data(), icon->bytes.size()));
}

} // namespace

Status build_tray(platform::AppShell& shell) {
  platform::TraySpec spec;
  spec.id = kTrayId;
  spec.icon = tray_icon();
  spec.menu = tray_menu();
  platform::TrayHandlers handlers;
  handlers.left_click = [&shell] { on_tray_icon_click(shell); };
  handlers.menu_item = [&shell](std::string_view id) { on_tray_menu_event(shell, id); };
  return shell.tray().create(spec, std::move(handlers));
}

void rebuild_tray_menu(platform::AppShell& shell) {
  if (!shell.tray().exists(kTrayId)) return;
  (void)shell.tray().set_menu(kTrayId, tray_menu());
}

void on_tray_icon_click(platform::AppShell& shell) {
  if (!shell.window_exists("main")) return;
  auto visible = shell.is_visible("main");
  if (!visible || !*visible) (void)shell.show("main");
  (void)shell.focus("main");
}

void on_tray_menu_event(platform::AppShell& shell, std::string_view item_id) {
  if (item_id == "main") {
    if (!shell.window_exists("main")) return;
    (void)shell.show("main");
    (void)shell.focus("main");
  } else if (item_id == "show") {
    if (shell.window_exists("ball")) (void)shell.show("ball");
  } else if (item_id == "toggle") {
    input::toggle_engine(shell);
  } else if (item_id == "quit") {
    quit_sequence(shell);
  }
}

void on_menu_event(platform::AppShell& shell, std::string_view item_id) {
  if (item_id == "hide") {
    if (shell.window_exists("ball")) (void)shell.hide("ball");
  } else if (item_id == "toggle") {
    input::toggle_engine(shell);
  } else if (item_id == "quit") {
    quit_sequence(shell);
  }
}

} // namespace qnvx::app
