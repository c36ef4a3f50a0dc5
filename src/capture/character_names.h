// character_names.h - how character names are compared across the program.
//
// The game writes one nickname in several forms (full-width letters, stray spaces,
// zero-width marks), so names are compared through a key that keeps only the letters, digits
// and CJK ideographs, with full-width ASCII folded to ASCII. Invalid UTF-8 counts as U+FFFD
// and is dropped. Both functions are pure and never fail.
#pragma once

#include <string>
#include <string_view>

namespace qnvx::capture {

// The comparison key of a nickname: the text before the first NUL, without white space,
// controls, zero-width marks and symbols, full-width U+FF01..U+FF5E folded to ASCII; letter
// case unchanged. May be empty.
std::string normalize_name_key(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

} // namespace qnvx::capture
