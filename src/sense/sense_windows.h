// sense_windows.h - opening the battlefield-sense windows from outside the sense subsystem.
#pragma once

#include <string>
#include <vector>

#include "platform/app_shell.h"

namespace qnvx::sense {

// Task: opens the listed sense windows and applies the sense test switches.
void sense_auto_open(platform::AppShell& shell, std::vector<std::string> labels);

} // namespace qnvx::sense
