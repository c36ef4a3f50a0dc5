#include "base/json_codec.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace qnvx::base::json_form {
namespace {

std::unexpected<std::string> fail(std::string message, TextPlace place) {
  return std::unexpected(at_place(std::move(message), place));
}

std::unexpected<std::string> invalid_length(const Node& array, std::size_t given,
                                            std::string_view expected) {
  return fail(fmt::format("invalid length {}, expected {}", given, expected), array.end);
}

template <class U>
std::expected<U, std::string> read_unsigned(const Node& node, std::string_view name) {
  if (node.type == Node::Type::unsigned_int && node.unsigned_int <= std::numeric_limits<U>::max())
    return static_cast<U>(node.unsigned_int);
  if (node.type == Node::Type::unsigned_int || node.type == Node::Type::negative_int)
    return invalid_value(node, name);
  return invalid_type(node, name);
}

} // namespace

std::string describe(const Node& node) {
  switch (node.type) {
  case Node::Type::null:
    return "null";
  case Node::Type::boolean:
    return fmt::format("boolean `{}`", node.boolean);
  case Node::Type::unsigned_int:
    return fmt::format("integer `{}`", node.unsigned_int);
  case Node::Type::negative_int:
    return fmt::format("integer `{}`", node.negative_int);
  case Node::Type::real:
    return fmt::format("floating point `{}`", real_text(node.real));
  case Node::Type::string: {
    std::string out = "string ";
    append_string(out, node.text);
    return out;
  }
  case Node::Type::array:
    return "sequence";
  case Node::Type::object:
    break;
  }
  return "map";
}

std::unexpected<std::string> invalid_type(const Node& node, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", describe(node), expected), node.place);
}

std::unexpected<std::string> invalid_value(const Node& node, std::string_view expected) {
  return fail(fmt::format("invalid value: {}, expected {}", describe(node), expected), node.place);
}

std::expected<void, std::string> read_elements(const Node& array, std::size_t min, std::size_t max,
                                               std::string_view expected,
                                               const ItemReader& read_item) {
  const std::size_t given = array.items.size();
  for (std::size_t i = 0; i < std::min(given, max); ++i)
    if (auto read = read_item(i, array.items[i]); !read) return read;
  if (given < min) return invalid_length(array, given, expected);
  if (given <= max) return {};
  // Text is read as far as the element that stands where the closing bracket must.
  if (from_text(array)) return fail("trailing characters", array.items[max].place);
  return invalid_length(array, given, "fewer elements in array");
}

std::expected<void, std::string> read_record(const Node& node, const RecordShape& shape,
                                             const ItemReader& read_field) {
  const std::size_t count = shape.keys.size();
  if (node.type == Node::Type::object) {
    std::vector<bool> met(count);
    for (const Member& member : node.members) {
      const auto field =
          static_cast<std::size_t>(std::ranges::find(shape.keys, member.key) - shape.keys.begin());
      if (field == count) continue; // a key of no field: skipped
      if (met[field]) return fail(fmt::format("duplicate field `{}`", member.key), member.place);
      met[field] = true;
      if (auto read = read_field(field, member.value); !read) return read;
    }
    for (std::size_t i = 0; i < count; ++i)
      if (shape.required[i] && !met[i])
        return fail(fmt::format("missing field `{}`", shape.keys[i]), node.end);
    return {};
  }
  if (node.type == Node::Type::array) {
    const auto last_required =
        std::ranges::find(shape.required.rbegin(), shape.required.rend(), true);
    const auto min = static_cast<std::size_t>(shape.required.rend() - last_required);
    return read_elements(node, min, count,
                         fmt::format("struct {} with {} elements", shape.name, count), read_field);
  }
  return invalid_type(node, fmt::format("struct {}", shape.name));
}

std::expected<std::size_t, std::string> read_variant(const Node& node,
                                                     std::span<const std::string_view> names) {
  const auto named = [&](std::string_view name,
                         TextPlace place) -> std::expected<std::size_t, std::string> {
    const auto it = std::ranges::find(names, name);
    if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
    std::string known;
    for (std::string_view n : names)
      known += fmt::format("{}`{}`", known.empty() ? "" : ", ", n);
    return fail(fmt::format("unknown variant `{}`, expected one of {}", name, known), place);
  };
  if (node.type == Node::Type::string) return named(node.text, node.place);
  if (node.type == Node::Type::object && node.members.size() == 1) {
    const Member& member = node.members.front();
    auto index = named(member.key, member.place);
    if (index && member.value.type != Node::Type::null) return invalid_type(member.value, "null");
    return index;
  }
  if (from_text(node)) {
    // In text this is a fault of syntax: a case is a name, or an object of one name.
    const TextPlace place = node.type != Node::Type::object ? node.place
                            : node.members.empty()          ? node.end
                                                            : node.members[1].place;
    return fail("expected value", place);
  }
  if (node.type == Node::Type::object) return invalid_value(node, "map with a single key");
  return invalid_type(node, "string or map");
}

nlohmann::json value_of_text(std::string_view compact_text) {
  // The writer's text is always well-formed UTF-8 JSON, so this parse cannot fail.
  return nlohmann::json::parse(compact_text, nullptr, false);
}

void write_through_library(Writer& w, std::string_view own_compact_text) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  w.text(w.dialect() == Dialect::library_sorted
             ? value_of_text(own_compact_text).dump(-1, ' ', false, kReplace)
             : nlohmann::ordered_json::parse(own_compact_text).dump(-1, ' ', false, kReplace));
}

std::expected<bool, std::string> Codec<bool>::read(const Node& node) {
  if (node.type != Node::Type::boolean) return invalid_type(node, "a boolean");
  return node.boolean;
}

std::expected<std::string, std::string> Codec<std::string>::read(const Node& node) {
  if (node.type != Node::Type::string) return invalid_type(node, "a string");
  return node.text;
}

std::expected<std::uint8_t, std::string> Codec<std::uint8_t>::read(const Node& node) {
  return read_unsigned<std::uint8_t>(node, "u8");
}

std::expected<std::uint32_t, std::string> Codec<std::uint32_t>::read(const Node& node) {
  return read_unsigned<std::uint32_t>(node, "u32");
}

std::expected<std::uint64_t, std::string> Codec<std::uint64_t>::read(const Node& node) {
  return read_unsigned<std::uint64_t>(node, "u64");
}

std::expected<double, std::string> Codec<double>::read(const Node& node) {
  switch (node.type) {
  case Node::Type::unsigned_int:
    return static_cast<double>(node.unsigned_int);
  case Node::Type::negative_int:
    return static_cast<double>(node.negative_int);
  case Node::Type::real:
    return node.real;
  default:
    return invalid_type(node, "f64");
  }
}

std::expected<std::array<double, 2>, std::string>
Codec<std::array<double, 2>>::read(const Node& node) {
  constexpr std::string_view kExpected = "a tuple of size 2";
  if (node.type != Node::Type::array) return invalid_type(node, kExpected);
  std::array<double, 2> out{};
  auto read =
      read_elements(node, 2, 2, kExpected,
                    [&](std::size_t i, const Node& item) -> std::expected<void, std::string> {
                      auto value = Codec<double>::read(item);
                      if (!value) return std::unexpected(std::move(value).error());
                      out[i] = *value;
                      return {};
                    });
  if (!read) return std::unexpected(std::move(read).error());
  return out;
}

void Codec<std::array<double, 2>>::write(Writer& w, const std::array<double, 2>& value) {
  w.open('[');
  for (std::size_t i = 0; i < value.size(); ++i) {
    w.item(i);
    w.real(value[i]);
  }
  w.close(']', true);
}

} // namespace qnvx::base::json_form
