// utf8.h - the code points of UTF-8 text, and UTF-8 from code points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qnvx::base {

// One character read from UTF-8 text.
struct Utf8Char {
  char32_t code_point = 0; // U+FFFD where the bytes are not UTF-8
  std::size_t length = 0;  // bytes taken, at least one
  bool valid = false;
};
// The character that starts at byte `at` (before the text's end). Bytes that are not UTF-8
// read as one U+FFFD over the longest start of a well-formed sequence, or over one byte.
Utf8Char next_utf8(std::string_view text, std::size_t at);
// Every code point of the text; a byte that is not UTF-8 reads as U+FFFD.
std::vector<char32_t> utf8_code_points(std::string_view text);
// The text's first `count` code points (all of it when it has fewer), as UTF-8.
std::string first_code_points(std::string_view text, std::size_t count);
// Appends one code point that is not a surrogate, as utf8_code_points gives them.
void append_utf8(std::string& out, char32_t c);

} // namespace qnvx::base
