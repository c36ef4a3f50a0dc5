// The Windows build has no window host of its own yet (the WebView2 one comes later): the
// program runs headless.

#include "platform/desktop_shell.h"

namespace qnvx::platform {

bool desktop_host_available(const Env&) {
  return false;
}

std::expected<std::unique_ptr<AppShell>, std::string> make_desktop_shell(DesktopShellConfig) {
  return std::unexpected("this build has no desktop host: the WebView2 window host is not in "
                         "the Windows build yet");
}

} // namespace qnvx::platform
