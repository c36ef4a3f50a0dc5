#include "base/json_tree.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace qnvx::base::json_form {
namespace {

using Step = std::expected<void, std::string>;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

struct Parser {
  std::string_view s;
  std::size_t i = 0;
  TextPlace here{1, 1}; // the place of s[i]

  bool at_end() const { return i >= s.size(); }
  char peek() const { return s[i]; }

  void advance() {
    const char c = s[i++];
    if (c == '\n') {
      ++here.line;
      here.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++here.column;
    }
  }

  std::unexpected<std::string> fail(std::string message, TextPlace place) const {
    return std::unexpected(at_place(std::move(message), place));
  }
  std::unexpected<std::string> fail(std::string message) const {
    return fail(std::move(message), here);
  }

  void skip_white_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      advance();
  }

  Step value(Node& out, int depth) {
    skip_white_space();
    if (at_end()) return fail("EOF while parsing a value");
    out.place = here;
    switch (peek()) {
    case '{':
      return object(out, depth + 1);
    case '[':
      return array(out, depth + 1);
    case '"':
      out.type = Node::Type::string;
      return string(out.text);
    case 't':
      out.type = Node::Type::boolean;
      out.boolean = true;
      return word("true");
    case 'f':
      out.type = Node::Type::boolean;
      return word("false");
    case 'n':
      return word("null");
    default:
      if (peek() == '-' || is_digit(peek())) return number(out);
      return fail("expected value");
    }
  }

  Step word(std::string_view literal) {
    for (char c : literal) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != c) return fail("expected ident");
      advance();
    }
    return {};
  }

  // What tells an array from an object while their members are read.
  struct Container {
    Node::Type type;
    char close;
    const char* eof;
    const char* expected_separator;
  };
  static constexpr Container kArray{Node::Type::array, ']', "EOF while parsing a list",
                                    "expected `,` or `]`"};
  static constexpr Container kObject{Node::Type::object, '}', "EOF while parsing an object",
                                     "expected `,` or `}`"};

  template <class ReadElement>
  Step container(Node& out, int depth, const Container& kind, ReadElement read_element) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    out.type = kind.type;
    advance();
    skip_white_space();
    if (!at_end() && peek() == kind.close) return close(out);
    for (bool first = true;; first = false) {
      skip_white_space();
      if (at_end()) return fail(kind.eof);
      if (!first && peek() == kind.close) return fail("trailing comma");
      if (auto step = read_element(); !step) return step;
      skip_white_space();
      if (at_end()) return fail(kind.eof);
      if (peek() == kind.close) return close(out);
      if (peek() != ',') return fail(kind.expected_separator);
      advance();
    }
  }

  Step array(Node& out, int depth) {
    return container(out, depth, kArray, [&] { return value(out.items.emplace_back(), depth); });
  }

  Step object(Node& out, int depth) {
    return container(out, depth, kObject, [&]() -> Step {
      if (peek() != '"') return fail("key must be a string");
      Member& member = out.members.emplace_back();
      member.place = here;
      if (auto step = string(member.key); !step) return step;
      skip_white_space();
      if (at_end()) return fail(kObject.eof);
      if (peek() != ':') return fail("expected `:`");
      advance();
      return value(member.value, depth);
    });
  }

  Step close(Node& out) {
    out.end = here;
    advance();
    return {};
  }

  Step string(std::string& out) {
    advance(); // the opening quotation mark
    while (true) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        advance();
        return {};
      }
      if (c == '\\') {
        if (auto step = escape(out); !step) return step;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20)
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      std::size_t length = 1;
      if (static_cast<unsigned char>(c) >= 0x80) {
        length = utf8_sequence_length(s.substr(i));
        if (length == 0) return fail("invalid unicode code point");
      }
      out.append(s.substr(i, length));
      for (std::size_t k = 0; k < length; ++k)
        advance();
    }
  }

  Step escape(std::string& out) {
    advance(); // the backslash
    if (at_end()) return fail("EOF while parsing a string");
    if (peek() == '/') {
      out += '/';
      advance();
      return {};
    }
    for (auto [letter, value] : kShortEscapes) {
      if (peek() != letter) continue;
      out += value;
      advance();
      return {};
    }
    if (peek() != 'u') return fail("invalid escape");
    advance();
    auto unit = hex4();
    if (!unit) return std::unexpected(unit.error());
    std::uint32_t cp = *unit;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("invalid unicode code point");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (s.substr(i, 2) != "\\u") return fail("lone leading surrogate in hex escape");
      advance();
      advance();
      auto low = hex4();
      if (!low) return std::unexpected(low.error());
      if (*low < 0xDC00 || *low > 0xDFFF) return fail("invalid unicode code point");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, cp);
    return {};
  }

  std::expected<std::uint32_t, std::string> hex4() {
    std::uint32_t unit = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string");
      const int digit = hex_value(peek());
      if (digit < 0) return fail("invalid escape");
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
      advance();
    }
    return unit;
  }

  Step digits() {
    if (at_end()) return fail("EOF while parsing a value");
    if (!is_digit(peek())) return fail("invalid number");
    while (!at_end() && is_digit(peek()))
      advance();
    return {};
  }

  Step number(Node& out) {
    const std::size_t start = i;
    const bool negative = peek() == '-';
    if (negative) advance();
    if (!at_end() && peek() == '0') {
      advance();
      if (!at_end() && is_digit(peek())) return fail("invalid number");
    } else if (auto step = digits(); !step) {
      return step;
    }
    const std::size_t int_end = i;
    if (!at_end() && peek() == '.') {
      advance();
      if (auto step = digits(); !step) return step;
    }
    const std::size_t fraction_end = i;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (auto step = digits(); !step) return step;
    }
    const std::string_view literal = s.substr(start, i - start);
    if (fraction_end == int_end && i == int_end && whole(out, literal, negative)) return {};
    out.type = Node::Type::real;
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), out.real);
    if (ec == std::errc::result_out_of_range) {
      if (exceeds_double_range(literal)) return fail("number out of range", out.place);
      out.real = negative ? -0.0 : 0.0;
    }
    return {};
  }

  // A whole number that fits one of the integer kinds; -0 and the others are reals.
  static bool whole(Node& out, std::string_view literal, bool negative) {
    const char* first = literal.data();
    const char* last = first + literal.size();
    if (negative) {
      auto [end, ec] = std::from_chars(first, last, out.negative_int);
      if (ec != std::errc() || out.negative_int == 0) return false;
      out.type = Node::Type::negative_int;
      return true;
    }
    auto [end, ec] = std::from_chars(first, last, out.unsigned_int);
    if (ec != std::errc()) return false;
    out.type = Node::Type::unsigned_int;
    return true;
  }
};

std::expected<Node, std::string> tree_at(const nlohmann::ordered_json& value, int depth) {
  using T = nlohmann::ordered_json::value_t;
  Node out;
  switch (value.type()) {
  case T::null:
    return out;
  case T::boolean:
    out.type = Node::Type::boolean;
    out.boolean = value.get<bool>();
    return out;
  case T::number_unsigned:
    out.type = Node::Type::unsigned_int;
    out.unsigned_int = value.get<std::uint64_t>();
    return out;
  case T::number_integer:
    out.negative_int = value.get<std::int64_t>();
    if (out.negative_int >= 0) {
      out.type = Node::Type::unsigned_int;
      out.unsigned_int = static_cast<std::uint64_t>(out.negative_int);
      out.negative_int = 0;
    } else {
      out.type = Node::Type::negative_int;
    }
    return out;
  case T::number_float:
    out.type = Node::Type::real;
    out.real = value.get<double>();
    return out;
  case T::string:
    out.type = Node::Type::string;
    out.text = value.get<std::string>();
    return out;
  case T::array:
  case T::object:
    break;
  default:
    return std::unexpected("not a JSON value");
  }
  if (depth >= kMaxDepth) return std::unexpected("recursion limit exceeded");
  if (value.is_array()) {
    out.type = Node::Type::array;
    for (const auto& item : value) {
      auto node = tree_at(item, depth + 1);
      if (!node) return node;
      out.items.push_back(std::move(*node));
    }
    return out;
  }
  out.type = Node::Type::object;
  for (const auto& member : value.items()) {
    auto node = tree_at(member.value(), depth + 1);
    if (!node) return node;
    out.members.push_back({member.key(), {}, std::move(*node)});
  }
  std::ranges::sort(out.members, {}, &Member::key);
  return out;
}

} // namespace

bool exceeds_double_range(std::string_view literal) {
  const std::size_t e = literal.find_first_of("eE");
  const std::string_view mantissa = literal.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = literal.substr(e + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (ec == std::errc::result_out_of_range)
      exponent = digits.front() == '-' ? std::numeric_limits<long>::min() / 2
                                       : std::numeric_limits<long>::max() / 2;
  }
  // The decimal magnitude of the first significant digit.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  const long magnitude =
      first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
  return exponent + magnitude > 0;
}

std::string at_place(std::string message, TextPlace place) {
  if (place.line == 0) return message;
  return fmt::format("{} at line {} column {}", message, place.line, place.column);
}

std::size_t utf8_sequence_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
  }
  if (length == 0 || s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n =
        static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8_sequence_length(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::expected<Node, std::string> parse_text(std::string_view text) {
  Parser parser{text};
  Node root;
  if (auto step = parser.value(root, 0); !step) return std::unexpected(std::move(step).error());
  parser.skip_white_space();
  if (!parser.at_end()) return parser.fail("trailing characters");
  return root;
}

std::expected<Node, std::string> tree_of_value(const nlohmann::ordered_json& value) {
  return tree_at(value, 0);
}

bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i; // an escaped quotation mark does not end the string
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

} // namespace qnvx::base::json_form
