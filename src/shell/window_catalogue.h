// window_catalogue.h - the windows of the application configuration.
#pragma once

#include <vector>

#include "platform/app_shell.h"

namespace qnvx::shell {

// "main", "ball", "meter", "chat" and "highlight": created when the application is built,
// before the setup step places them.
std::vector<platform::WindowSpec> configured_windows();

} // namespace qnvx::shell
