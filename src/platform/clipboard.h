// clipboard.h - the system clipboard: the program's text put on it, and what it held read
// and put back, every format of it.
//
// Any thread but the desktop host's main thread may call it; the host does the work there.
// A failure is the reason as text (no clipboard on the display, the clipboard could not be
// taken, its owner did not answer, the window host has ended); after a failed put the
// content is as it was.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace qnvx::platform {

// One form of the clipboard's content: the format's name (on X11 the selection target, such
// as "UTF8_STRING" or "image/png"), the type its bytes are given as where the system names
// one apart from the format (X11's type atom; empty elsewhere), and the bytes.
struct ClipboardFormat {
  std::string name;
  std::string type;
  std::string bytes;
  bool operator==(const ClipboardFormat&) const = default;
};

// What the clipboard held: each format it gave, and each it offered but could not give, as
// "name: why".
struct ClipboardContent {
  std::vector<ClipboardFormat> formats;
  std::vector<std::string> unreadable;
};

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with `text`, which is UTF-8.
  virtual Status set_text(std::string_view text) = 0;
  // Everything the clipboard holds now; no formats when it is empty.
  virtual std::expected<ClipboardContent, std::string> content() = 0;
  // Replaces the clipboard's content with these formats, as read by content().
  virtual Status restore(const std::vector<ClipboardFormat>& formats) = 0;
};

} // namespace qnvx::platform
