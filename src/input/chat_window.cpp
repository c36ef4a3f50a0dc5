#include "input/chat_window.h"

#include "base/seams.h"

namespace qnvx::input {

void toggle_chat_window(platform::AppShell&) {
  base::note_seam("toggle_chat_window");
}

} // namespace qnvx::input
