// json_form.h - how a record declares its JSON form, once, beside its struct.
//
// A record lists its fields in declaration order, each with its key, its member and whether
// it is required; the kind of value follows from the member's type (json_codec.h), and a
// field that is not required takes, when absent, the value that the record's default
// constructor gives it. The table is found by argument-dependent lookup, so it lives in the
// record's own namespace:
//
//   struct KeyConfig {
//     std::string key;
//     std::uint64_t interval_ms = 0;
//     std::string mode = "hold";
//   };
//   constexpr auto json_form_of(std::type_identity<KeyConfig>) {
//     using namespace base::json_form;
//     return record("KeyConfig", required("key", &KeyConfig::key),
//                   required("interval_ms", &KeyConfig::interval_ms),
//                   with_default("mode", &KeyConfig::mode));
//   }
//
// An enumeration lists its case names in the order of its values:
//
//   constexpr auto json_form_of(std::type_identity<SeqStepAction>) {
//     return base::json_form::variants<SeqStepAction>("tap", "down", "up");
//   }
//
// Reading and writing by these tables is json_codec.h; only modules that read or write
// JSON include it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace qnvx::base::json_form {

template <class R, class M> struct Field {
  using Value = M;
  std::string_view key;
  M R::*member;
  bool required;
};

template <class R, class M> constexpr Field<R, M> required(std::string_view key, M R::*member) {
  return {key, member, true};
}

template <class R, class M> constexpr Field<R, M> with_default(std::string_view key, M R::*member) {
  return {key, member, false};
}

template <class... F> struct RecordForm {
  std::string_view name; // as error texts name it: "struct {name}"
  std::tuple<F...> fields;
};

template <class... F> constexpr RecordForm<F...> record(std::string_view name, F... fields) {
  return {name, {fields...}};
}

template <class E, std::size_t N> struct VariantForm {
  std::array<std::string_view, N> names; // indexed by the enumeration's values
};

template <class E, class... S> constexpr VariantForm<E, sizeof...(S)> variants(S... names) {
  return {{std::string_view(names)...}};
}

} // namespace qnvx::base::json_form
