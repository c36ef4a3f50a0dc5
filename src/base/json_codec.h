// json_codec.h - reading and writing records by the forms they declare (json_form.h).
//
//   read_text<T>(text)         from JSON text; every error ends " at line L column C"
//   read_value<T>(value)       from a JSON value, such as a page command's arguments
//   write_text<T>(x, layout)   JSON text, record keys in declaration order (json_writer.h);
//   write_text<T>(x, layout, dialect)  in the library's dialect: the text of
//                              to_ordered_value(x).dump() (library) or to_value(x).dump()
//                              (library_sorted), written without building the value
//   to_value<T>(x)             a JSON value with the same members; its objects keep their
//                              keys in ascending order, so printed it lists them that way
//
// Kinds of value, by member type: std::string (a string), bool (true or false),
// std::uint8_t, std::uint32_t and std::uint64_t (a whole number in range: "invalid value:
// integer `-1`, expected u64", "invalid type: floating point `100.0`, expected u64"), double
// (any number), std::array<double, 2> (a pair of reals: an array of exactly two numbers),
// std::optional (null when absent), std::vector (an array), a map keyed by text such as
// std::map<std::string, T> or a sorted flat map (an object; a repeated key keeps its last
// value), std::map<std::uint32_t, T> (written only: an object keyed by the id's decimal
// text), enumerations and records. No kind converts from another: the string "50" is no
// number and 1 is no boolean.
//
// A record is read from an object, member by member: a key of no field is skipped with its
// value, a field's key met twice gives "duplicate field `k`" (only text can repeat a key),
// and after the last member the first absent required field gives "missing field `k`";
// absent fields keep the values of the record's default constructor. An array gives the
// fields in declaration order: too short "invalid length n, expected struct R with m
// elements", too long "trailing characters" in text and "invalid length n, expected fewer
// elements in array" from a value. Any other value: "invalid type: {what was met}, expected
// struct R". The result is the whole record or one error text.
//
// An enumeration is read from its case name or from an object {"name": null}; an unknown
// name gives "unknown variant `x`, expected one of `a`, `b`, `c`".
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_form.h"
#include "base/json_tree.h"
#include "base/json_writer.h"

namespace qnvx::base::json_form {

template <class T> struct Codec;

// What a fault met: "integer `5`", "floating point `1.5`", "string \"x\"", "null", "map".
std::string describe(const Node& node);
std::unexpected<std::string> invalid_type(const Node& node, std::string_view expected);
std::unexpected<std::string> invalid_value(const Node& node, std::string_view expected);

using ItemReader = std::function<std::expected<void, std::string>(std::size_t, const Node&)>;

// The elements of an array that must hold `min` to `max` values; `read_item` reads each.
std::expected<void, std::string> read_elements(const Node& array, std::size_t min, std::size_t max,
                                               std::string_view expected,
                                               const ItemReader& read_item);

struct RecordShape {
  std::string_view name;
  std::span<const std::string_view> keys;
  std::span<const bool> required;
};

// The reading rules of every record; `read_field` reads the value of field i.
std::expected<void, std::string> read_record(const Node& node, const RecordShape& shape,
                                             const ItemReader& read_field);

// The index of the case that `node` names.
std::expected<std::size_t, std::string> read_variant(const Node& node,
                                                     std::span<const std::string_view> names);

nlohmann::json value_of_text(std::string_view compact_text);
// Appends what the library dumps of the value that it reads from `own_compact_text`, in the
// writer's dialect: for the rare map whose keys are not all UTF-8, which the library's
// reading may reorder or join.
void write_through_library(Writer& w, std::string_view own_compact_text);

template <> struct Codec<bool> {
  static std::expected<bool, std::string> read(const Node& node);
  static void write(Writer& w, bool value) { w.boolean(value); }
};

template <> struct Codec<std::string> {
  static std::expected<std::string, std::string> read(const Node& node);
  static void write(Writer& w, const std::string& value) { w.string(value); }
};

template <> struct Codec<std::uint8_t> {
  static std::expected<std::uint8_t, std::string> read(const Node& node);
  static void write(Writer& w, std::uint8_t value) { w.unsigned_int(value); }
};

template <> struct Codec<std::uint32_t> {
  static std::expected<std::uint32_t, std::string> read(const Node& node);
  static void write(Writer& w, std::uint32_t value) { w.unsigned_int(value); }
};

template <> struct Codec<std::uint64_t> {
  static std::expected<std::uint64_t, std::string> read(const Node& node);
  static void write(Writer& w, std::uint64_t value) { w.unsigned_int(value); }
};

template <> struct Codec<double> {
  static std::expected<double, std::string> read(const Node& node);
  static void write(Writer& w, double value) { w.real(value); }
};

template <> struct Codec<std::array<double, 2>> {
  static std::expected<std::array<double, 2>, std::string> read(const Node& node);
  static void write(Writer& w, const std::array<double, 2>& value);
};

// An optional value holding a real that is not finite is written as null, i.e. absent:
// the real alone would be written as null too, which no real field reads back.
template <class T> bool is_finite(const T&) {
  return true;
}
inline bool is_finite(double value) {
  return std::isfinite(value);
}
inline bool is_finite(const std::array<double, 2>& value) {
  return std::isfinite(value[0]) && std::isfinite(value[1]);
}

template <class T> struct Codec<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const Node& node) {
    if (node.type == Node::Type::null) return std::optional<T>();
    auto value = Codec<T>::read(node);
    if (!value) return std::unexpected(std::move(value).error());
    return std::optional<T>(std::move(*value));
  }
  static void write(Writer& w, const std::optional<T>& value) {
    if (value && is_finite(*value)) {
      Codec<T>::write(w, *value);
    } else {
      w.null();
    }
  }
};

template <class T> struct Codec<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> read(const Node& node) {
    if (node.type != Node::Type::array) return invalid_type(node, "a sequence");
    std::vector<T> out;
    out.reserve(node.items.size());
    for (const Node& item : node.items) {
      auto value = Codec<T>::read(item);
      if (!value) return std::unexpected(std::move(value).error());
      out.push_back(std::move(*value));
    }
    return out;
  }
  static void write(Writer& w, const std::vector<T>& values) {
    w.open('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
      w.item(i);
      Codec<T>::write(w, values[i]);
    }
    w.close(']', !values.empty());
  }
};

// Maps keyed by text: std::map, and the sorted flat maps that records copied often use.
template <class M>
concept TextKeyedMap = std::same_as<typename M::key_type, std::string> && requires(M m) {
  typename M::mapped_type;
  m.insert_or_assign(std::string(), std::declval<typename M::mapped_type>());
};

template <TextKeyedMap M> struct Codec<M> {
  using T = typename M::mapped_type;
  static std::expected<M, std::string> read(const Node& node) {
    if (node.type != Node::Type::object) return invalid_type(node, "a map");
    M out;
    for (const Member& member : node.members) {
      auto value = Codec<T>::read(member.value);
      if (!value) return std::unexpected(std::move(value).error());
      out.insert_or_assign(member.key, std::move(*value));
    }
    return out;
  }
  static void write(Writer& w, const M& values) {
    if (w.dialect() != Dialect::own &&
        !std::ranges::all_of(values, [](const auto& entry) { return valid_utf8(entry.first); })) {
      Writer own(Layout::compact, Dialect::own);
      write(own, values);
      write_through_library(w, own.take());
      return;
    }
    w.open('{');
    std::size_t i = 0;
    for (const auto& [key, value] : values) {
      w.item(i++);
      w.key(key);
      Codec<T>::write(w, value);
    }
    w.close('}', !values.empty());
  }
};

// Maps keyed by an id: objects keyed by the id's decimal text. Only written: no file or
// command reads them back yet.
struct IdText {
  char digits[10];
  std::uint8_t size = 0;

  explicit IdText(std::uint32_t id)
      : size(static_cast<std::uint8_t>(std::to_chars(digits, digits + sizeof digits, id).ptr -
                                       digits)) {}
  std::string_view view() const { return {digits, size}; }
};

template <class T> struct Codec<std::map<std::uint32_t, T>> {
  using Map = std::map<std::uint32_t, T>;
  static void write(Writer& w, const Map& values) {
    w.open('{');
    // Ids of one length are in the order of their texts already.
    if (w.dialect() == Dialect::library_sorted && !values.empty() &&
        IdText(values.begin()->first).size != IdText(values.rbegin()->first).size) {
      std::vector<std::pair<IdText, const T*>> by_text;
      by_text.reserve(values.size());
      for (const auto& [id, value] : values)
        by_text.emplace_back(IdText(id), &value);
      std::ranges::sort(by_text, {}, [](const auto& entry) { return entry.first.view(); });
      for (std::size_t i = 0; i < by_text.size(); ++i)
        write_member(w, i, by_text[i].first, *by_text[i].second);
    } else {
      std::size_t i = 0;
      for (const auto& [id, value] : values)
        write_member(w, i++, IdText(id), value);
    }
    w.close('}', !values.empty());
  }

private:
  static void write_member(Writer& w, std::size_t index, const IdText& id, const T& value) {
    w.item(index);
    w.plain_key(id.view());
    Codec<T>::write(w, value);
  }
};

template <class T> using FormOf = decltype(json_form_of(std::type_identity<T>{}));

template <class F> inline constexpr bool is_record_form = false;
template <class... F> inline constexpr bool is_record_form<RecordForm<F...>> = true;

template <class F> inline constexpr bool is_variant_form = false;
template <class E, std::size_t N> inline constexpr bool is_variant_form<VariantForm<E, N>> = true;

template <class R>
requires is_record_form<FormOf<R>>
struct Codec<R> {
  static constexpr auto form = json_form_of(std::type_identity<R>{});
  static constexpr std::size_t count = std::tuple_size_v<decltype(form.fields)>;
  static constexpr auto keys = std::apply(
      [](const auto&... field) { return std::array<std::string_view, count>{field.key...}; },
      form.fields);
  static constexpr auto required = std::apply(
      [](const auto&... field) { return std::array<bool, count>{field.required...}; }, form.fields);

  static std::expected<R, std::string> read(const Node& node) {
    R out{};
    auto read =
        read_record(node, {form.name, keys, required}, [&](std::size_t index, const Node& value) {
          return read_field(out, index, value);
        });
    if (!read) return std::unexpected(std::move(read).error());
    return out;
  }

  // The fields' indexes in the ascending order of their keys.
  static constexpr auto by_key = [] {
    std::array<std::size_t, count> order{};
    for (std::size_t i = 0; i < count; ++i)
      order[i] = i;
    std::ranges::sort(order, {}, [](std::size_t i) { return keys[i]; });
    return order;
  }();

  static void write(Writer& w, const R& value) {
    w.open('{');
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      if (w.dialect() == Dialect::library_sorted) {
        (write_field(w, I, std::get<by_key[I]>(form.fields), value), ...);
      } else {
        (write_field(w, I, std::get<I>(form.fields), value), ...);
      }
    }
    (std::make_index_sequence<count>{});
    w.close('}', count > 0);
  }

private:
  static std::expected<void, std::string> read_field(R& out, std::size_t index, const Node& value) {
    std::expected<void, std::string> result;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((I == index ? (result = read_into(out, std::get<I>(form.fields), value), true)
                         : false) ||
             ...);
    }
    (std::make_index_sequence<count>{});
    return result;
  }

  template <class F>
  static std::expected<void, std::string> read_into(R& out, const F& field, const Node& node) {
    auto value = Codec<typename F::Value>::read(node);
    if (!value) return std::unexpected(std::move(value).error());
    out.*field.member = std::move(*value);
    return {};
  }

  static constexpr bool plain_keys = std::ranges::all_of(keys, plain_ascii);

  template <class F>
  static void write_field(Writer& w, std::size_t index, const F& field, const R& value) {
    w.item(index);
    if constexpr (plain_keys) {
      w.plain_key(field.key);
    } else {
      w.key(field.key);
    }
    Codec<typename F::Value>::write(w, value.*field.member);
  }
};

template <class E>
requires is_variant_form<FormOf<E>>
struct Codec<E> {
  static constexpr auto form = json_form_of(std::type_identity<E>{});

  static std::expected<E, std::string> read(const Node& node) {
    auto index = read_variant(node, form.names);
    if (!index) return std::unexpected(std::move(index).error());
    return static_cast<E>(*index);
  }
  static void write(Writer& w, E value) { w.string(form.names[static_cast<std::size_t>(value)]); }
};

template <class T> std::expected<T, std::string> read_text(std::string_view text) {
  auto tree = parse_text(text);
  if (!tree) return std::unexpected(std::move(tree).error());
  return Codec<T>::read(*tree);
}

template <class T> std::expected<T, std::string> read_value(const nlohmann::ordered_json& value) {
  auto tree = tree_of_value(value);
  if (!tree) return std::unexpected(std::move(tree).error());
  return Codec<T>::read(*tree);
}

// `expected_bytes`: room reserved at the start, for a large text written often; `buffer`:
// the memory of an earlier text to write it in (Writer).
template <class T>
std::string write_text(const T& value, Layout layout, Dialect dialect = Dialect::own,
                       std::size_t expected_bytes = 0, std::string buffer = {}) {
  Writer w(layout, dialect, std::move(buffer));
  w.reserve(expected_bytes);
  Codec<T>::write(w, value);
  return w.take();
}

template <class T> nlohmann::json to_value(const T& value) {
  return value_of_text(write_text(value, Layout::compact));
}

// The same value with each record's members in their declared order, as command replies
// write them.
template <class T> nlohmann::ordered_json to_ordered_value(const T& value) {
  return nlohmann::ordered_json::parse(write_text(value, Layout::compact));
}

} // namespace qnvx::base::json_form
