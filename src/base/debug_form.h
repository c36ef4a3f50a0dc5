// debug_form.h - values in the form the debug lines write them.
//
//   debug_form(std::optional<std::uint32_t>(7))      Some(7)
//   debug_form(std::optional<std::string>("Bee"))    Some("Bee")
//   debug_form(std::optional<std::uint32_t>())       None
// Lists come out of fmt/ranges.h in the same form: [1, 2] and ["a", "b"].
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace qnvx::base {

template <class T> std::string debug_form(const std::optional<T>& value) {
  if (!value) return "None";
  if constexpr (std::is_convertible_v<const T&, std::string_view>)
    return fmt::format("Some({:?})", std::string_view(*value));
  else
    return fmt::format("Some({})", *value);
}

} // namespace qnvx::base
