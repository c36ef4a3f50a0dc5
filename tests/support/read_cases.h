// read_cases.h - tables of JSON documents read as a record from both sources, text and value.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_codec.h"

namespace qnvx::testing {

// The error of reading `json` as a T, or "" when it reads.
using ReadError = std::string (*)(std::string_view json, bool from_value);

template <class T> std::string read_error(std::string_view json, bool from_value) {
  auto read = from_value ? base::json_form::read_value<T>(nlohmann::ordered_json::parse(json))
                         : base::json_form::read_text<T>(json);
  return read ? "" : read.error();
}

struct Refusal {
  ReadError read;
  const char* json;
  const char* error; // without its place
  std::uint32_t line;
  std::uint32_t column;
  const char* value_error = nullptr; // when a JSON value is refused in other words; "" reads
};

inline void expect_refusals(std::span<const Refusal> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.read(c.json, false),
              fmt::format("{} at line {} column {}", c.error, c.line, c.column));
    EXPECT_EQ(c.read(c.json, true), c.value_error ? c.value_error : c.error);
  }
}

template <class T> struct Reading {
  const char* json;
  T expected;
};

template <class T> void expect_readings(std::span<const Reading<T>> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto text = base::json_form::read_text<T>(c.json);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.expected);
    auto value = base::json_form::read_value<T>(nlohmann::ordered_json::parse(c.json));
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, c.expected);
  }
}

// Writing x and reading it back gives x, through every layout and through a JSON value.
template <class T> void expect_round_trips(const T& x) {
  using namespace base::json_form;
  for (Layout layout : {Layout::compact, Layout::pretty}) {
    auto text = read_text<T>(write_text(x, layout));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, x);
  }
  auto value = read_value<T>(nlohmann::ordered_json(to_value(x)));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, x);
}

} // namespace qnvx::testing

namespace qnvx::base::json_form {

// Records print as their compact JSON in test failures.
template <class T>
requires is_record_form<FormOf<T>>
void PrintTo(const T& value, std::ostream* out) {
  *out << write_text(value, Layout::compact);
}

} // namespace qnvx::base::json_form

// Where argument-dependent lookup looks for the records' printer.
namespace qnvx::app {
using base::json_form::PrintTo;
}
namespace qnvx::sense {
using base::json_form::PrintTo;
}
