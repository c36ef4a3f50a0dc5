// utf8.h - the code points of UTF-8 text, and UTF-8 from code points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qnvx::base {

// Every code point of the text; a byte that is not UTF-8 reads as U+FFFD.
std::vector<char32_t> utf8_code_points(std::string_view text);
// The text's first `count` code points (all of it when it has fewer), as UTF-8.
std::string first_code_points(std::string_view text, std::size_t count);
// Appends one code point that is not a surrogate, as utf8_code_points gives them.
void append_utf8(std::string& out, char32_t c);

} // namespace qnvx::base
