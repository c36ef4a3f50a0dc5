// json_writer.h - JSON text as every writer of the program lays it out.
//
// Pretty: each member and element on its own line, two spaces of indent per level, "key":
// value, [] and {} when empty, no line feed at the end. Compact: no white space at all.
// Strings escape the quotation mark, the backslash and control characters (\n \r \t \b \f,
// the others \u00xx) and keep every other character as UTF-8; a byte that is not UTF-8
// becomes U+FFFD, so that what is written always reads back. Reals are written in their
// shortest form that reads back the same, a whole value with ".0" (72.0, 1e16 for large
// and 1e-7 for small magnitudes), and a value that is not finite as null.
//
// The pages have always been sent replies and events in another dialect: the text that the
// JSON library (nlohmann) dumps of a value it read from the compact text. Written directly,
// that is the same text with the library's reals (its own shortest digits, with an exponent
// of a sign and at least two digits from 1e15 up and below 1e-4: 1e+15, 1e-05) and, for
// events, every object's members in the ascending byte order of their keys, as the library's
// sorted objects list them (maps keyed by an id too, by their decimal texts).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qnvx::base::json_form {

enum class Layout { compact, pretty };
enum class Dialect { own, library, library_sorted }; // the library's are compact

// Whether `text` is written as it stands between quotation marks: printable ASCII without
// the quotation mark and the backslash.
constexpr bool plain_ascii(std::string_view text) {
  for (const char c : text)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

// Containers are written open(), then item() before each element (and key() for a member),
// then close(); the caller says whether the container got any. The text grows in a buffer
// of its own, which take() hands over; it may start in the memory of an earlier text
// (`buffer`, whose content is dropped), so that a large text often written does not touch
// fresh memory each time.
class Writer {
public:
  Writer(Layout layout, Dialect dialect) : layout_(layout), dialect_(dialect) {}
  Writer(Layout layout, Dialect dialect, std::string buffer);

  Layout layout() const { return layout_; }
  Dialect dialect() const { return dialect_; }
  // Room for this many bytes at once: a large text grows once instead of many times.
  void reserve(std::size_t bytes);

  void open(char bracket) {
    put(bracket);
    ++depth_;
  }
  void item(std::size_t index) {
    if (index > 0) put(',');
    if (layout_ == Layout::pretty) new_line();
  }
  void key(std::string_view key) {
    string(key);
    if (layout_ == Layout::pretty) {
      put(": ");
    } else {
      put(':');
    }
  }
  // The same for a key that is plain_ascii, in one piece.
  void plain_key(std::string_view key) {
    char* at = room(key.size() + 4);
    *at++ = '"';
    std::memcpy(at, key.data(), key.size());
    at += key.size();
    *at++ = '"';
    *at++ = ':';
    if (layout_ == Layout::pretty) *at++ = ' ';
    size_ = static_cast<std::size_t>(at - buffer_.data());
  }
  void close(char bracket, bool had_items) {
    --depth_;
    if (had_items && layout_ == Layout::pretty) new_line();
    put(bracket);
  }

  void null() { put("null"); }
  void boolean(bool value) { put(value ? std::string_view("true") : std::string_view("false")); }
  void unsigned_int(std::uint64_t value) {
    char* at = room(20);
    size_ = static_cast<std::size_t>(std::to_chars(at, at + 20, value).ptr - buffer_.data());
  }
  void real(double value);
  void string(std::string_view value);
  // JSON text written in this writer's layout and dialect, taken as it stands.
  void text(std::string_view json) { put(json); }

  std::string take();

private:
  // The buffer's end, with room for `bytes` more.
  char* room(std::size_t bytes) {
    if (bytes > buffer_.size() - size_) grow(bytes);
    return buffer_.data() + size_;
  }
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  void grow(std::size_t bytes);
  void new_line();

  Layout layout_;
  Dialect dialect_;
  int depth_ = 0;
  std::string buffer_; // its first size_ bytes are the text
  std::size_t size_ = 0;
};

std::string real_text(double value);
void append_string(std::string& out, std::string_view value);

} // namespace qnvx::base::json_form
