// json_tree.h - JSON documents as trees that records are read from.
//
// A tree comes either from JSON text or from a JSON value (nlohmann):
// - From text, every value knows its place (line and column, both counted from 1, the
//   column in characters; a fault at the end of the text is placed just past its last
//   character), so that a reader can say where a fault is; object members keep
//   their written order, a repeated key included, so that a reader can refuse the repeat.
//   Syntax faults are worded like "EOF while parsing a list at line 3 column 1". Arrays and
//   objects nest at most 127 deep: the 128th gives "recursion limit exceeded".
// - From a JSON value, values have no place, each key is there once (the later one of a
//   repeated key in the page's text), and object members come in ascending key order.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qnvx::base::json_form {

// How deep arrays and objects may nest in one document.
inline constexpr int kMaxDepth = 127;

struct TextPlace {
  std::uint32_t line = 0; // 0: the value did not come from text
  std::uint32_t column = 0;
};

struct Member;

struct Node {
  enum class Type : std::uint8_t {
    null,
    boolean,
    unsigned_int, // a whole number from 0 to 2^64 - 1
    negative_int, // a whole number from -2^63 to -1
    real,         // any other number: with a fraction or an exponent, or beyond those ranges
    string,
    array,
    object,
  };
  Type type = Type::null;
  TextPlace place; // of the first character
  TextPlace end;   // of the closing bracket of an array or object
  bool boolean = false;
  std::uint64_t unsigned_int = 0;
  std::int64_t negative_int = 0;
  double real = 0;
  std::string text;
  std::vector<Node> items;
  std::vector<Member> members;
};

struct Member {
  std::string key;
  TextPlace place; // of the key
  Node value;
};

inline bool from_text(const Node& node) {
  return node.place.line != 0;
}

// `message` with " at line L column C" appended when the place is in a text.
std::string at_place(std::string message, TextPlace place);

// The escapes with a letter of their own, read and written ("\/" is also read).
struct ShortEscape {
  char letter;
  char value;
};
inline constexpr ShortEscape kShortEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'b', '\b'}, {'f', '\f'},
                                                {'n', '\n'}, {'r', '\r'},  {'t', '\t'}};

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_sequence_length(std::string_view text);
// Whether all of `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text);

// Whether a decimal number that no double can hold is too large, rather than too close to
// zero (the power of ten of its first significant digit is above 0).
bool exceeds_double_range(std::string_view literal);

// Reads one JSON document; the whole text must be that one value, with white space around.
std::expected<Node, std::string> parse_text(std::string_view text);

// The tree of a JSON value. Values nested deeper than text allows are refused the same way.
std::expected<Node, std::string> tree_of_value(const nlohmann::ordered_json& value);

// Whether arrays and objects in `text` nest more than `limit` deep, told by counting brackets
// outside strings, with nothing built: a value nested that deep can be refused before a
// reader whose copies and writes take stack for every level builds it. The text need not be
// well-formed; wherever it is, up to its first fault, the count is exact.
bool nests_deeper_than(std::string_view text, int limit);

} // namespace qnvx::base::json_form
