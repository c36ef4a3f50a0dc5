// gtk_compat.h - the GTK, GDK and WebKitGTK calls whose form depends on the toolkit's
// version, in one place, so that the shell's code has no version checks of its own.
#pragma once

#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qnvx::platform::gtk_compat {

// GtkStatusIcon is deprecated since GTK 3.14 but is the one tray icon of GTK 3 that reports
// a left click (the indicator libraries offer only a menu); it needs an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
inline GtkStatusIcon* status_icon_new(GdkPixbuf* image) {
  return image ? gtk_status_icon_new_from_pixbuf(image)
               : gtk_status_icon_new_from_icon_name("application-x-executable");
}
inline void status_icon_set_tooltip(GtkStatusIcon* icon, const char* text) {
  gtk_status_icon_set_tooltip_text(icon, text);
}
inline void status_icon_set_visible(GtkStatusIcon* icon, bool visible) {
  gtk_status_icon_set_visible(icon, visible);
}
G_GNUC_END_IGNORE_DEPRECATIONS

// One web context for every window, with its storage below `data` and `cache`. The 4.1 API
// keeps the storage folders on a data manager (the 6.0 API moved them to a network session).
//
// Each page process measures its memory for the pressure handler by reading all of
// /proc/self/smaps, about 30 ms of a core every 30 s by default: with five pages, half a
// percent of a core while nothing moves. The pages stay far below the handler's thresholds, so
// it looks every five minutes instead (the settings came with WebKitGTK 2.34).
inline WebKitWebContext* web_context_new(const char* data, const char* cache) {
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, nullptr);
#if WEBKIT_CHECK_VERSION(2, 34, 0)
  constexpr double kMemoryPollSeconds = 300;
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
#else
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
#endif
  g_object_unref(manager);
  return context;
}

// Whether a mouse button is held now on the display's pointer (GdkSeat came with GTK 3.20).
inline bool pointer_button_held(GdkWindow* window, double* root_x, double* root_y) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  GdkModifierType mask{};
  gdk_device_get_position_double(pointer, nullptr, root_x, root_y);
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
  return (mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
}

// Keeps the page's timers at their full rate while its window is hidden, covered or
// minimised. The switches came with the feature list of WebKitGTK 2.42; earlier versions
// keep their own throttling.
inline void keep_hidden_page_timers(WebKitWebView* view) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "HiddenPageDOMTimerThrottling" || id == "HiddenPageDOMTimerThrottlingAutoIncreases")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
#else
  (void)view;
#endif
}

} // namespace qnvx::platform::gtk_compat
