#include "platform/linux/gtk_compat.h"
#include "platform/linux/gtk_services.h"
#include "platform/shell_common.h"

namespace qnvx::platform {

struct GtkTray::Icon {
  std::string id;
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
  TrayHandlers handlers;
};

namespace {

GdkPixbuf* decode_image(std::span<const std::byte> bytes) {
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* image = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    image = gdk_pixbuf_loader_get_pixbuf(loader);
    if (image) g_object_ref(image);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return image;
}

void on_item(GtkMenuItem* item, gpointer data) {
  const auto& chosen = *static_cast<const MenuChoice*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qnvx-id"));
  if (id && chosen) chosen(id);
}

// The item's text, and its accelerator dimmed at the right edge.
GtkWidget* menu_entry(const MenuItem& item) {
  if (item.accelerator.empty()) return gtk_menu_item_new_with_label(item.text.c_str());
  GtkWidget* entry = gtk_menu_item_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  GtkWidget* text = gtk_label_new(item.text.c_str());
  gtk_widget_set_halign(text, GTK_ALIGN_START);
  GtkWidget* keys = gtk_label_new(item.accelerator.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(keys), "dim-label");
  gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(entry), row);
  return entry;
}

// A released left button is the click; the press would also fire on a double click's
// second press.
gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* icon = static_cast<GtkTray::Icon*>(data);
  if (event->button == GDK_BUTTON_PRIMARY && icon->handlers.left_click) icon->handlers.left_click();
  return FALSE;
}

void on_popup(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* icon = static_cast<GtkTray::Icon*>(data);
  gtk_menu_popup_at_pointer(GTK_MENU(icon->menu), nullptr);
}

void replace_menu(GtkTray::Icon& icon, const std::vector<MenuItem>& items) {
  GtkWidget* menu = make_menu(items, icon.handlers.menu_item);
  if (icon.menu) {
    gtk_widget_destroy(icon.menu);
    g_object_unref(icon.menu);
  }
  icon.menu = menu;
}

} // namespace

GtkWidget* make_menu(const std::vector<MenuItem>& items, MenuChoice chosen) {
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  auto* handler = new MenuChoice(std::move(chosen));
  g_object_set_data_full(G_OBJECT(menu), "qnvx-choice", handler,
                         [](gpointer p) { delete static_cast<MenuChoice*>(p); });
  for (const auto& item : items) {
    GtkWidget* entry = menu_entry(item);
    g_object_set_data_full(G_OBJECT(entry), "qnvx-id", g_strdup(item.id.c_str()), g_free);
    gtk_widget_set_sensitive(entry, item.enabled);
    g_signal_connect(entry, "activate", G_CALLBACK(on_item), handler);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  return menu;
}

GtkTray::GtkTray(const MainLoop& loop) : loop_(loop) {}

GtkTray::~GtkTray() {
  for (auto& [id, icon] : icons_) {
    g_signal_handlers_disconnect_by_data(icon->icon, icon.get());
    gtk_compat::status_icon_set_visible(icon->icon, false);
    g_object_unref(icon->icon);
    gtk_widget_destroy(icon->menu);
    g_object_unref(icon->menu);
  }
}

Status GtkTray::create(const TraySpec& spec, TrayHandlers handlers) {
  return loop_.call(
      [&]() -> Status {
        if (icons_.contains(spec.id)) return fail(tray_id_taken(spec.id));
        auto icon = std::make_unique<Icon>();
        icon->id = spec.id;
        icon->handlers = std::move(handlers);
        GdkPixbuf* image = decode_image(spec.icon);
        icon->icon = gtk_compat::status_icon_new(image);
        if (image) g_object_unref(image);
        if (!spec.tooltip.empty())
          gtk_compat::status_icon_set_tooltip(icon->icon, spec.tooltip.c_str());
        replace_menu(*icon, spec.menu);
        g_signal_connect(icon->icon, "button-release-event", G_CALLBACK(on_release), icon.get());
        g_signal_connect(icon->icon, "popup-menu", G_CALLBACK(on_popup), icon.get());
        icons_.emplace(spec.id, std::move(icon));
        return {};
      },
      fail(MainLoop::ended_error()));
}

Status GtkTray::set_menu(std::string_view id, std::vector<MenuItem> menu) {
  return loop_.call(
      [&]() -> Status {
        auto it = icons_.find(id);
        if (it == icons_.end()) return fail(no_tray_icon(id));
        replace_menu(*it->second, menu);
        return {};
      },
      fail(MainLoop::ended_error()));
}

bool GtkTray::exists(std::string_view id) const {
  return loop_.call([&] { return icons_.contains(id); }, false);
}

} // namespace qnvx::platform
