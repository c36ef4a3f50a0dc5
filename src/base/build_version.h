// build_version.h - the build label that the window title, the logs and the pages show.
#pragma once

#include <string_view>

namespace qnvx::base {

inline constexpr std::string_view BUILD_VERSION = "v3.0.53";

} // namespace qnvx::base
