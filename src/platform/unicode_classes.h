// unicode_classes.h - the Unicode classes of a code point that character names are read by,
// from the system's own tables (ICU on Linux, the Win32 string-type call on Windows).
#pragma once

namespace qnvx::platform {

// Unicode's Alphabetic property.
bool is_alphabetic(char32_t c);
// A number: general category Nd, Nl or No.
bool is_number(char32_t c);
// Unicode's White_Space property.
bool is_white_space(char32_t c);

} // namespace qnvx::platform
