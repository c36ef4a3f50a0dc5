// gtk_services.h - the desktop shell's tray, dialogs, message box, monitors and clipboard.
//
// Each runs its GTK work on the main thread through the shell's MainLoop, so any thread
// may call it; a call made after the loop has ended fails (or finds no monitors).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "platform/clipboard.h"
#include "platform/file_dialogs.h"
#include "platform/linux/gtk_main_loop.h"
#include "platform/message_box.h"
#include "platform/screens.h"
#include "platform/tray.h"

namespace qnvx::platform {

// A GTK menu of the items, owned by the caller (its floating reference is sunk); the id of
// an activated item goes to `chosen`, which the menu keeps.
GtkWidget* make_menu(const std::vector<MenuItem>& items, MenuChoice chosen);

// Status icons in the XEmbed tray, with GTK menus.
class GtkTray final : public Tray {
public:
  explicit GtkTray(const MainLoop& loop);
  ~GtkTray() override;
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  Status create(const TraySpec& spec, TrayHandlers handlers) override;
  Status set_menu(std::string_view id, std::vector<MenuItem> menu) override;
  bool exists(std::string_view id) const override;

  struct Icon;

private:
  const MainLoop& loop_;
  std::map<std::string, std::unique_ptr<Icon>, std::less<>> icons_; // main thread only
};

class GtkFileDialogs final : public FileDialogs {
public:
  explicit GtkFileDialogs(const MainLoop& loop) : loop_(loop) {}
  DialogAnswer open_file(const FileDialogSpec& spec) override;
  DialogAnswer save_file(const FileDialogSpec& spec) override;
  DialogAnswer pick_folder(const FileDialogSpec& spec) override;

private:
  const MainLoop& loop_;
};

class GtkMessageBox final : public MessageBox {
public:
  explicit GtkMessageBox(const MainLoop& loop) : loop_(loop) {}
  void show(std::string_view caption, std::string_view text, MessageIcon icon) override;

private:
  const MainLoop& loop_;
};

// GDK's monitors, in physical pixels (GDK counts in logical ones).
class GdkScreens final : public Screens {
public:
  explicit GdkScreens(const MainLoop& loop) : loop_(loop) {}
  std::vector<Monitor> monitors() const override;

private:
  const MainLoop& loop_;
};

// The display's CLIPBOARD selection. The program serves what it put there until another
// program takes the selection; a clipboard manager that asks for it keeps it after the
// program ends. A read asks the owner for every target but those that describe the
// selection (TARGETS, TIMESTAMP and the like), and gives up after 2 s.
class DisplayClipboard final : public Clipboard {
public:
  explicit DisplayClipboard(const MainLoop& loop) : loop_(loop) {}
  Status set_text(std::string_view text) override;
  std::expected<ClipboardContent, std::string> content() override;
  Status restore(const std::vector<ClipboardFormat>& formats) override;

private:
  const MainLoop& loop_;
};

} // namespace qnvx::platform
