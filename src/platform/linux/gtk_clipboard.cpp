#include <string>

#include "platform/linux/gtk_compat.h"
#include "platform/linux/gtk_services.h"

namespace qnvx::platform {
namespace {

void serve_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer text) {
  const auto* served = static_cast<const std::string*>(text);
  gtk_selection_data_set_text(selection, served->data(), static_cast<gint>(served->size()));
}

void forget_text(GtkClipboard*, gpointer text) {
  delete static_cast<std::string*>(text);
}

} // namespace

Status DisplayClipboard::set_text(std::string_view text) {
  // The selection converts the text to the forms other programs ask for; it takes UTF-8 only.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return fail("the text is not UTF-8");
  return loop_.call(
      [&]() -> Status {
        GdkDisplay* display = gdk_display_get_default();
        GtkClipboard* board =
            display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
        if (!board) return fail("no clipboard on this display");
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_text_targets(list, 0);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        // GTK frees the copy through forget_text once the selection goes to other content.
        auto* served = new std::string(text);
        const bool taken = gtk_clipboard_set_with_data(board, targets, static_cast<guint>(count),
                                                       serve_text, forget_text, served);
        if (taken) gtk_clipboard_set_can_store(board, targets, count);
        gtk_target_table_free(targets, count);
        if (!taken) {
          delete served; // a refused set calls neither function
          return fail("the clipboard could not be taken");
        }
        return {};
      },
      fail(MainLoop::ended_error()));
}

} // namespace qnvx::platform
