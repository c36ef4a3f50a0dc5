#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gtk_compat.h"
#include "platform/linux/gtk_services.h"

namespace qnvx::platform {
namespace {

// An owner that never answers must not hold the caller for good.
constexpr auto kReadLimit = std::chrono::seconds(2);

// Targets that describe the selection or act on it, and hold no content.
constexpr std::array<std::string_view, 7> kMetaTargets = {
    "TARGETS", "TIMESTAMP",        "MULTIPLE",       "SAVE_TARGETS",
    "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};

GtkClipboard* display_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

std::string atom_name(GdkAtom atom) {
  gchar* name = gdk_atom_name(atom);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

void serve_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer text) {
  const auto* served = static_cast<const std::string*>(text);
  gtk_selection_data_set_text(selection, served->data(), static_cast<gint>(served->size()));
}

// The formats served while the program owns the selection.
struct Served {
  std::vector<ClipboardFormat> formats;
};

void serve_format(GtkClipboard*, GtkSelectionData* selection, guint index, gpointer served) {
  const auto& formats = static_cast<const Served*>(served)->formats;
  if (index >= formats.size()) return;
  const ClipboardFormat& format = formats[index];
  const std::string& type = format.type.empty() ? format.name : format.type;
  gtk_selection_data_set(selection, gdk_atom_intern(type.c_str(), FALSE), 8,
                         reinterpret_cast<const guchar*>(format.bytes.data()),
                         static_cast<gint>(format.bytes.size()));
}

// Takes the selection with these targets, answered by `serve` from `data`, which GTK frees
// once the selection goes to other content; the owner is asked to keep them (a clipboard
// manager may take them over).
template <class T>
Status take_selection(GtkClipboard* board, GtkTargetEntry* targets, gint count,
                      GtkClipboardGetFunc serve, T* data) {
  const bool taken = gtk_clipboard_set_with_data(
      board, targets, static_cast<guint>(count), serve,
      [](GtkClipboard*, gpointer held) { delete static_cast<T*>(held); }, data);
  if (!taken) {
    delete data; // a refused set calls neither function
    return fail("the clipboard could not be taken");
  }
  gtk_clipboard_set_can_store(board, targets, count);
  return {};
}

// One read of every format: the targets first, then each target's content in turn, all
// answered on the main thread (at once, while the program owns the selection itself); the
// reader waits for the last answer, or gives up on it. One request at a time: of several made
// at once, GTK now and then answered the first with nothing although its owner had answered.
struct Read {
  std::promise<std::expected<ClipboardContent, std::string>> done;
  std::vector<std::string> names; // the targets to read, in the owner's order
  std::size_t asked = 0;          // how many of them have been asked for
  ClipboardContent content;
  bool finished = false;

  void finish(std::expected<ClipboardContent, std::string> result) {
    if (finished) return;
    finished = true;
    done.set_value(std::move(result));
  }
};

void on_contents(GtkClipboard* board, GtkSelectionData* selection, gpointer data);

void read_next(GtkClipboard* board, const std::shared_ptr<Read>& read) {
  if (read->asked == read->names.size()) {
    read->finish(std::move(read->content));
    return;
  }
  const std::string& name = read->names[read->asked++];
  gtk_clipboard_request_contents(board, gdk_atom_intern(name.c_str(), FALSE), on_contents,
                                 new std::shared_ptr<Read>(read));
}

void on_contents(GtkClipboard* board, GtkSelectionData* selection, gpointer data) {
  std::unique_ptr<std::shared_ptr<Read>> held(static_cast<std::shared_ptr<Read>*>(data));
  const std::shared_ptr<Read> read = *held;
  const std::string& name = read->names[read->asked - 1];
  const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
  if (length < 0)
    read->content.unreadable.push_back(name + ": its owner gave nothing");
  else if (gtk_selection_data_get_format(selection) != 8)
    read->content.unreadable.push_back(name + ": not a list of bytes");
  else
    read->content.formats.push_back(ClipboardFormat{
        name, atom_name(gtk_selection_data_get_data_type(selection)),
        std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)),
                    static_cast<std::size_t>(length))});
  read_next(board, read);
}

void on_targets(GtkClipboard* board, GdkAtom* atoms, gint count, gpointer data) {
  std::unique_ptr<std::shared_ptr<Read>> held(static_cast<std::shared_ptr<Read>*>(data));
  const std::shared_ptr<Read> read = *held;
  for (gint i = 0; atoms && i < count; ++i) {
    std::string name = atom_name(atoms[i]);
    if (std::ranges::find(kMetaTargets, name) == kMetaTargets.end() &&
        std::ranges::find(read->names, name) == read->names.end())
      read->names.push_back(std::move(name));
  }
  read_next(board, read); // none: an empty clipboard, or an owner that offers nothing
}

} // namespace

Status DisplayClipboard::set_text(std::string_view text) {
  // The selection converts the text to the forms other programs ask for; it takes UTF-8 only.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return fail("the text is not UTF-8");
  return loop_.call(
      [&]() -> Status {
        GtkClipboard* board = display_clipboard();
        if (!board) return fail("no clipboard on this display");
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_text_targets(list, 0);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        const Status taken =
            take_selection(board, targets, count, serve_text, new std::string(text));
        gtk_target_table_free(targets, count);
        return taken;
      },
      fail(MainLoop::ended_error()));
}

std::expected<ClipboardContent, std::string> DisplayClipboard::content() {
  // The answers come on the main thread, which must not be the one waiting for them.
  if (loop_.is_main_thread()) return std::unexpected("the clipboard is read off the main thread");
  auto read = std::make_shared<Read>();
  auto answer = read->done.get_future();
  const bool posted = loop_.post([read] {
    GtkClipboard* board = display_clipboard();
    if (!board)
      read->finish(std::unexpected("no clipboard on this display"));
    else
      gtk_clipboard_request_targets(board, on_targets, new std::shared_ptr<Read>(read));
  });
  if (!posted) return std::unexpected(MainLoop::ended_error());
  if (answer.wait_for(kReadLimit) != std::future_status::ready)
    return std::unexpected("the clipboard's owner did not answer");
  return answer.get();
}

Status DisplayClipboard::restore(const std::vector<ClipboardFormat>& formats) {
  if (formats.empty()) return {};
  return loop_.call(
      [&]() -> Status {
        GtkClipboard* board = display_clipboard();
        if (!board) return fail("no clipboard on this display");
        std::vector<GtkTargetEntry> targets;
        for (std::size_t i = 0; i < formats.size(); ++i)
          targets.push_back(
              {const_cast<gchar*>(formats[i].name.c_str()), 0, static_cast<guint>(i)});
        return take_selection(board, targets.data(), static_cast<gint>(targets.size()),
                              serve_format, new Served{formats});
      },
      fail(MainLoop::ended_error()));
}

} // namespace qnvx::platform
