// command_args.h - the arguments of a page command, read by the dispatcher before the
// command's handler runs, and the form of a handler.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/profile_records.h"
#include "platform/app_shell.h"
#include "web_host/page_call.h"

namespace qnvx::web_host {

enum class ArgKind : std::uint8_t {
  text,          // a JSON string
  flag,          // true or false
  number,        // any JSON number, as a double
  u64,           // a whole number from 0 to 2^64 - 1
  u32,           // a whole number from 0 to 4,294,967,295
  texts,         // an array of strings
  any,           // any JSON value, handed on unchanged
  skill_sequence // a SkillSequenceConfig in its JSON form
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  bool optional = false; // a missing key or null gives none
};

// One read argument; std::monostate for an optional one that was missing or null.
using ArgValue =
    std::variant<std::monostate, std::string, bool, double, std::uint64_t, std::uint32_t,
                 std::vector<std::string>, Json, base::SkillSequenceConfig>;

// The arguments of one call, in parameter order, each already of its kind.
class CommandArgs {
public:
  CommandArgs(std::string_view command, std::span<const ArgValue> values)
      : command_(command), values_(values) {}

  std::string_view command() const { return command_; }
  template <class T> const T& get(std::size_t i) const { return std::get<T>(values_[i]); }
  template <class T> std::optional<T> optional(std::size_t i) const {
    if (auto* v = std::get_if<T>(&values_[i])) return *v;
    return std::nullopt;
  }

private:
  std::string_view command_;
  std::span<const ArgValue> values_;
};

// A handler: reads its arguments, runs and gives the reply (null when it gives nothing).
using CommandHandler = Reply (*)(const CommandArgs& args, platform::AppShell& shell);

} // namespace qnvx::web_host
