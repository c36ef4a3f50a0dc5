// desktop_module.h - the desktop module: the GTK and WebKitGTK shell as a library of its own.
//
// The program loads the module only when it opens windows, so that a run without them never
// maps GTK, WebKitGTK and what they pull in (tens of megabytes of resident pages). The module
// holds no facility of the program's: the loader hands it the display and the program's own
// platform::install, through which the shell stands in for the desktop's services.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/app_shell.h"
#include "platform/desktop_shell.h"
#include "platform/services.h"

namespace qnvx::platform {

// Found through the program's library path (beside the program).
inline constexpr const char* kDesktopModuleFile = "libqnvx_desktop.so";
inline constexpr const char* kDesktopModuleEntry = "qnvx_make_desktop_shell";

using InstallServices = Services (*)(const Services&);

} // namespace qnvx::platform

// The shell on `display`, or why there is none (it cannot be opened, or a shell was made
// before: one per process).
extern "C" [[gnu::visibility(
    "default")]] std::expected<std::unique_ptr<qnvx::platform::AppShell>, std::string>
qnvx_make_desktop_shell(qnvx::platform::DesktopShellConfig config, const std::string& display,
                        qnvx::platform::InstallServices install);
