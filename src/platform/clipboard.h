// clipboard.h - the system clipboard, as the program's text goes onto it.
//
// Any thread may call it; the desktop host does the work on its main thread. A failure is
// the reason as text (no clipboard on the display, the clipboard could not be taken, the
// window host has ended); the content is then as it was.
#pragma once

#include <string_view>

#include "platform/status.h"

namespace qnvx::platform {

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with `text`, which is UTF-8.
  virtual Status set_text(std::string_view text) = 0;
};

} // namespace qnvx::platform
