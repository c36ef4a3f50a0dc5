// character_names.h - the display form and the comparison key of character names.
//
// The game writes one nickname in several forms (full-width letters, stray spaces,
// zero-width marks), so names are compared through a key.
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
// Invalid UTF-8 reads as U+FFFD, which neither keeps. All three are pure and never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qnvx::capture {

std::optional<std::string> clean_character_name(std::string_view text);
std::string normalize_name_key(std::string_view text);
// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

} // namespace qnvx::capture
