#include "base/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/json_tree.h"

namespace qnvx::base::json_form {
namespace {

void new_line(Writer& w) {
  if (w.layout == Layout::compact) return;
  w.out += '\n';
  w.out.append(static_cast<std::size_t>(w.depth) * 2, ' ');
}

} // namespace

void Writer::open(char bracket) {
  out += bracket;
  ++depth;
}

void Writer::item(std::size_t index) {
  if (index > 0) out += ',';
  new_line(*this);
}

void Writer::key(std::string_view key) {
  string(key);
  out += layout == Layout::pretty ? ": " : ":";
}

void Writer::close(char bracket, bool had_items) {
  --depth;
  if (had_items) new_line(*this);
  out += bracket;
}

void Writer::unsigned_int(std::uint64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void Writer::real(double value) {
  out += real_text(value);
}

void Writer::string(std::string_view value) {
  append_string(out, value);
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
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(value.substr(i));
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(value.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    const auto escape = std::ranges::find(kShortEscapes, static_cast<char>(c), &ShortEscape::value);
    if (escape != std::end(kShortEscapes)) {
      out += '\\';
      out += escape->letter;
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

} // namespace qnvx::base::json_form
