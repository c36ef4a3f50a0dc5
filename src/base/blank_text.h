// blank_text.h - whether a text holds anything but ASCII white space.
#pragma once

#include <string_view>

namespace qnvx::base {

inline constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

inline bool is_blank(std::string_view text) {
  return text.find_first_not_of(kWhiteSpace) == std::string_view::npos;
}

} // namespace qnvx::base
