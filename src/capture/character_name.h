// character_name.h - the display form and the comparison key of character names.
//
// clean_character_name gives the name as the decoder shows it: the text before the first
// NUL, trimmed, with only letters, digits and CJK ideographs kept; nothing when no letter
// is left, or when only one character is left that is neither a CJK ideograph nor a Hangul
// syllable (a lone Latin letter is never a real name).
//
// normalize_name_key gives the key two spellings of one name share: the text before the
// first NUL without white space, controls and invisible characters, full-width ASCII
// (U+FF01..U+FF5E) folded to ASCII, and then letters, digits and CJK ideographs only. Case
// is kept. "Letter" and "digit" are Unicode's Alphabetic property and numeric categories.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qnvx::capture {

std::optional<std::string> clean_character_name(std::string_view text);
std::string normalize_name_key(std::string_view text);

} // namespace qnvx::capture
