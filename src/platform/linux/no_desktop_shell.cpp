// The desktop shell of a build without GTK and WebKitGTK: there is none.

#include "platform/desktop_shell.h"

namespace qnvx::platform {

bool desktop_host_available(const Env&) {
  return false;
}

std::expected<std::unique_ptr<AppShell>, std::string> make_desktop_shell(DesktopShellConfig) {
  return std::unexpected("this build has no desktop host: it was built without GTK and WebKitGTK");
}

} // namespace qnvx::platform
