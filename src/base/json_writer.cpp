#include "base/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/json_tree.h"

namespace qnvx::base::json_form {
namespace {

// The length of the run of characters at the start of `text` that stand as they are.
std::size_t plain_run(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size()) {
    const auto c = static_cast<unsigned char>(text[end]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(text.substr(end));
      if (length == 0) break;
      end += length;
    } else if (c >= 0x20 && c != '"' && c != '\\') {
      ++end;
    } else {
      break;
    }
  }
  return end;
}

// The escape of the character that ends a plain run: U+FFFD for a byte that is not UTF-8.
std::string_view escape_of(unsigned char c, char (&buffer)[6]) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (c >= 0x80) return "\xEF\xBF\xBD";
  buffer[0] = '\\';
  const auto escape = std::ranges::find(kShortEscapes, static_cast<char>(c), &ShortEscape::value);
  if (escape != std::end(kShortEscapes)) {
    buffer[1] = escape->letter;
    return {buffer, 2};
  }
  buffer[1] = 'u';
  buffer[2] = '0';
  buffer[3] = '0';
  buffer[4] = kHex[c >> 4];
  buffer[5] = kHex[c & 0xF];
  return {buffer, 6};
}

// Writes `value` quoted and escaped through `put`, a run of plain characters at a time.
template <class Put> void put_string(std::string_view value, Put put) {
  put(std::string_view("\""));
  while (!value.empty()) {
    const std::size_t run = plain_run(value);
    put(value.substr(0, run));
    if (run == value.size()) break;
    char buffer[6];
    put(escape_of(static_cast<unsigned char>(value[run]), buffer));
    value.remove_prefix(run + 1);
  }
  put(std::string_view("\""));
}

} // namespace

namespace {

// Makes `buffer` at least `bytes` long, keeping its first `kept` bytes and leaving the rest
// as it finds it: zeroing the room would touch every page of a large buffer once more.
void lengthen(std::string& buffer, std::size_t kept, std::size_t bytes) {
  if (bytes <= buffer.size()) return;
  buffer.resize(kept); // a new allocation then copies the text alone
  buffer.resize_and_overwrite(bytes, [](char*, std::size_t room) { return room; });
}

} // namespace

Writer::Writer(Layout layout, Dialect dialect, std::string buffer)
    : layout_(layout), dialect_(dialect), buffer_(std::move(buffer)) {
  lengthen(buffer_, 0, buffer_.capacity());
}

void Writer::reserve(std::size_t bytes) {
  lengthen(buffer_, size_, bytes);
}

void Writer::real(double value) {
  if (dialect_ == Dialect::own) {
    put(real_text(value));
  } else if (!std::isfinite(value)) {
    null();
  } else {
    // The routine that the library's own dump writes reals with.
    char* at = room(32);
    size_ =
        static_cast<std::size_t>(nlohmann::detail::to_chars(at, at + 32, value) - buffer_.data());
  }
}

void Writer::string(std::string_view value) {
  put_string(value, [this](std::string_view part) { put(part); });
}

std::string Writer::take() {
  buffer_.resize(size_);
  size_ = 0;
  return std::move(buffer_);
}

void Writer::grow(std::size_t bytes) {
  lengthen(buffer_, size_, std::max({2 * buffer_.size(), size_ + bytes, std::size_t{256}}));
}

void Writer::new_line() {
  put('\n');
  for (int level = 0; level < depth_; ++level)
    put("  ");
}

std::string real_text(double value) {
  if (!std::isfinite(value)) return "null";
  // The shortest digits that read back, d.ddde±x; laid out below by their magnitude.
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, end);
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits(1, sci.front());
  if (e > 1) digits.append(sci.substr(2, e - 2));
  std::string_view exponent_text = sci.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1; // digits before the decimal point
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

void append_string(std::string& out, std::string_view value) {
  put_string(value, [&out](std::string_view part) { out += part; });
}

} // namespace qnvx::base::json_form
