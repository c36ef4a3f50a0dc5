#include "app/tray.h"

#include "app/seams.h"

namespace qnvx::app {

Status build_tray(platform::AppShell&) {
  note_seam("build_tray");
  return {};
}

} // namespace qnvx::app
