// settings_files.h - the data folder, where everything the program keeps for the user lives.
#pragma once

#include <filesystem>

namespace qnvx::app {

// "DPSQuenvar" in the roaming application-data folder, or relative to the current folder
// when the system names none. Worked out on every call; creates nothing.
std::filesystem::path config_dir();

} // namespace qnvx::app
