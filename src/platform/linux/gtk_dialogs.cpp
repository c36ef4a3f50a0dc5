#include "platform/linux/gtk_compat.h"
#include "platform/linux/gtk_services.h"

namespace qnvx::platform {
namespace {

struct Chooser {
  GtkFileChooserAction action;
  const char* accept;
};

constexpr Chooser kOpen{GTK_FILE_CHOOSER_ACTION_OPEN, "_Open"};
constexpr Chooser kSave{GTK_FILE_CHOOSER_ACTION_SAVE, "_Save"};
constexpr Chooser kFolder{GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select"};

// Runs one modal chooser on the main thread; none when the user cancels.
DialogAnswer choose(const MainLoop& loop, const Chooser& kind, const FileDialogSpec& spec) {
  return loop.call(
      [&]() -> DialogAnswer {
        GtkWidget* dialog = gtk_file_chooser_dialog_new(spec.title.c_str(), nullptr, kind.action,
                                                        "_Cancel", GTK_RESPONSE_CANCEL, kind.accept,
                                                        GTK_RESPONSE_ACCEPT, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        for (const auto& f : spec.filters) {
          GtkFileFilter* filter = gtk_file_filter_new();
          gtk_file_filter_set_name(filter, f.name.c_str());
          for (const auto& pattern : f.patterns)
            gtk_file_filter_add_pattern(filter, pattern.c_str());
          gtk_file_chooser_add_filter(chooser, filter);
        }
        if (spec.folder) gtk_file_chooser_set_current_folder(chooser, spec.folder->c_str());
        if (kind.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
          gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
          if (!spec.file_name.empty())
            gtk_file_chooser_set_current_name(chooser, spec.file_name.c_str());
        }
        std::optional<std::filesystem::path> chosen;
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
          if (char* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(name);
            g_free(name);
          }
        }
        gtk_widget_destroy(dialog);
        return chosen;
      },
      std::unexpected(MainLoop::ended_error()));
}

GtkMessageType message_type(MessageIcon icon) {
  switch (icon) {
  case MessageIcon::info:
    return GTK_MESSAGE_INFO;
  case MessageIcon::warning:
    return GTK_MESSAGE_WARNING;
  case MessageIcon::error:
    return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

} // namespace

DialogAnswer GtkFileDialogs::open_file(const FileDialogSpec& spec) {
  return choose(loop_, kOpen, spec);
}

DialogAnswer GtkFileDialogs::save_file(const FileDialogSpec& spec) {
  return choose(loop_, kSave, spec);
}

DialogAnswer GtkFileDialogs::pick_folder(const FileDialogSpec& spec) {
  return choose(loop_, kFolder, spec);
}

void GtkMessageBox::show(std::string_view caption, std::string_view text, MessageIcon icon) {
  const std::string title(caption), body(text);
  loop_.run([&] {
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(icon),
                                            GTK_BUTTONS_OK, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
  });
}

} // namespace qnvx::platform
