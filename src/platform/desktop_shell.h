// desktop_shell.h - the application shell with native windows, for machines with a display.
//
// Each window is a native window with a web view that loads its page from the bridge; the
// tray, the message box, the file dialogs and the monitors are the desktop's own. While the
// shell lives it stands in for platform::screens(), message_box() and file_dialogs().
// The toolkit owns the main thread: the thread that makes the shell must run it.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/app_shell.h"
#include "platform/env.h"

namespace qnvx::platform {

struct DesktopShellConfig {
  ShellHooks hooks;
  // Pages may navigate only below this address ("http://127.0.0.1:PORT").
  std::string origin;
  // The page storage of every window (one origin, so one store that survives restarts).
  std::filesystem::path storage_dir;
};

// Whether this build has the desktop shell and the environment names a display.
bool desktop_host_available(const Env& env);

// The shell on the display that platform::env() names, or why there is none: this build
// has no desktop shell, no display is named, the desktop module does not load, the display
// cannot be opened, or a shell was made before (one per process).
std::expected<std::unique_ptr<AppShell>, std::string> make_desktop_shell(DesktopShellConfig config);

} // namespace qnvx::platform
