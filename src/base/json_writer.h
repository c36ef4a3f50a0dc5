// json_writer.h - JSON text as every writer of the program lays it out.
//
// Pretty: each member and element on its own line, two spaces of indent per level, "key":
// value, [] and {} when empty, no line feed at the end. Compact: no white space at all.
// Strings escape the quotation mark, the backslash and control characters (\n \r \t \b \f,
// the others \u00xx) and keep every other character as UTF-8; a byte that is not UTF-8
// becomes U+FFFD, so that what is written always reads back. Reals are written in their
// shortest form that reads back the same, a whole value with ".0" (72.0, 1e16 for large
// and 1e-7 for small magnitudes), and a value that is not finite as null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qnvx::base::json_form {

enum class Layout { compact, pretty };

// Containers are written open(), then item() before each element (and key() for a member),
// then close(); the caller says whether the container got any.
struct Writer {
  Layout layout = Layout::compact;
  std::string out;
  int depth = 0;

  void open(char bracket);
  void item(std::size_t index);
  void key(std::string_view key);
  void close(char bracket, bool had_items);

  void null() { out += "null"; }
  void boolean(bool value) { out += value ? "true" : "false"; }
  void unsigned_int(std::uint64_t value);
  void real(double value);
  void string(std::string_view value);
};

std::string real_text(double value);
void append_string(std::string& out, std::string_view value);

} // namespace qnvx::base::json_form
