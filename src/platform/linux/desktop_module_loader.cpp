// The desktop shell of a build with GTK and WebKitGTK, loaded from the desktop module when a
// display is named.

#include <dlfcn.h>
#include <fmt/format.h>

#include "platform/desktop_shell.h"
#include "platform/linux/desktop_module.h"

namespace qnvx::platform {

bool desktop_host_available(const Env& env) {
  auto display = env.get("DISPLAY");
  return display && !display->empty();
}

std::expected<std::unique_ptr<AppShell>, std::string>
make_desktop_shell(DesktopShellConfig config) {
  if (!desktop_host_available(env())) return std::unexpected("no display: DISPLAY is not set");
  // Never unloaded: GTK keeps threads and state for the rest of the process.
  void* module = dlopen(kDesktopModuleFile, RTLD_NOW | RTLD_LOCAL);
  if (!module)
    return std::unexpected(fmt::format("the desktop module did not load: {}", dlerror()));
  auto* make =
      reinterpret_cast<decltype(&qnvx_make_desktop_shell)>(dlsym(module, kDesktopModuleEntry));
  if (!make)
    return std::unexpected(
        fmt::format("the desktop module {} has no entry point: {}", kDesktopModuleFile, dlerror()));
  return make(std::move(config), *env().get("DISPLAY"), &install);
}

} // namespace qnvx::platform
