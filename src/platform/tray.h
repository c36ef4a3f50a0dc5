// tray.h - the icon in the notification area, with its menu.
//
// Calls may come from any thread (see app_shell.h); the handlers run on the main thread. A left
// click (on the button's release) goes to left_click; a right click opens the menu, and choosing an
// item gives its id to menu_item.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace qnvx::platform {

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator{}; // the keys that do the same, shown beside the text; empty: none
  bool operator==(const MenuItem&) const = default;
};

// Gets the id of the menu item the user chose.
using MenuChoice = std::function<void(std::string_view item_id)>;

struct TraySpec {
  std::string id;
  // An encoded image (PNG, ICO ...); when empty or undecodable the default window icon shows.
  std::span<const std::byte> icon;
  std::string tooltip; // empty: none
  std::vector<MenuItem> menu;
};

struct TrayHandlers {
  std::function<void()> left_click;
  MenuChoice menu_item;
};

class Tray {
public:
  virtual ~Tray() = default;
  // One icon per id; a second create with a taken id fails.
  virtual Status create(const TraySpec& spec, TrayHandlers handlers) = 0;
  virtual Status set_menu(std::string_view id, std::vector<MenuItem> menu) = 0;
  virtual bool exists(std::string_view id) const = 0;
};

} // namespace qnvx::platform
