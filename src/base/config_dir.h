// config_dir.h - the data folder every subsystem keeps its files in.
#pragma once

#include <filesystem>
#include <string_view>

namespace qnvx::base {

inline constexpr std::string_view kDataFolderName = "DPSQuenvar";

// "DPSQuenvar" in the roaming application-data folder, or relative to the current folder
// when the system names none. Worked out on every call; creates nothing.
std::filesystem::path config_dir();

} // namespace qnvx::base
