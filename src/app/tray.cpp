#include "app/tray.h"

#include "app/seams.h"

namespace qnvx::app {

Status build_tray(platform::AppShell&) {
  note_seam("build_tray");
  return {};
}

void rebuild_tray_menu(platform::AppShell&) {
  note_seam("rebuild_tray_menu");
}

} // namespace qnvx::app
