#include "app/dispatcher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_commands.h"
#include "app/tasks.h"
#include "base/crash_log.h"
#include "base/json_codec.h"
#include "feedback/feedback_commands.h"
#include "history/history_commands.h"
#include "input/chat_commands.h"
#include "input/input_commands.h"
#include "meter/meter_command_table.h"
#include "sense/sense_commands.h"
#include "services/services_commands.h"
#include "shell/shell_commands.h"

namespace qnvx::app {
namespace {

using K = web_host::ArgKind;

// Each subsystem offers its commands; joined, they are ordered by name length, then by
// name, so that a lookup only compares names of its length.
struct JoinedTable {
  std::vector<CommandSpec> commands;
  std::vector<std::size_t> by_length; // [n]: the first command whose name has n bytes or more
};

JoinedTable join_tables() {
  JoinedTable joined;
  for (auto table :
       {app_commands(), input::input_commands(), input::chat_commands(),
        meter::meter_command_table(), history::history_commands(), feedback::feedback_commands(),
        sense::sense_commands(), shell::shell_commands(), services::services_commands()})
    joined.commands.insert(joined.commands.end(), table.begin(), table.end());
  std::ranges::sort(joined.commands, [](const CommandSpec& a, const CommandSpec& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  const std::size_t longest = joined.commands.empty() ? 0 : joined.commands.back().name.size();
  std::size_t i = 0;
  for (std::size_t n = 0; n <= longest + 1; ++n) {
    while (i < joined.commands.size() && joined.commands[i].name.size() < n)
      ++i;
    joined.by_length.push_back(i);
  }
  return joined;
}

const JoinedTable& joined_table() {
  static const JoinedTable joined = join_tables();
  return joined;
}

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

template <class T>
std::expected<web_host::ArgValue, std::string> read_as(const web_host::Json& value) {
  auto read = base::json_form::read_value<T>(value);
  if (!read) return std::unexpected(read.error());
  return web_host::ArgValue(std::move(*read));
}

std::expected<web_host::ArgValue, std::string> read_arg(web_host::ArgKind kind,
                                                        const web_host::Json& value) {
  switch (kind) {
  case K::text:
    return read_as<std::string>(value);
  case K::flag:
    return read_as<bool>(value);
  case K::number:
    return read_as<double>(value);
  case K::u64:
    return read_as<std::uint64_t>(value);
  case K::u32:
    return read_as<std::uint32_t>(value);
  case K::texts:
    return read_as<std::vector<std::string>>(value);
  case K::any:
    return web_host::ArgValue(value);
  case K::skill_sequence:
    return read_as<base::SkillSequenceConfig>(value);
  }
  return std::unexpected(std::string("unknown argument kind"));
}

web_host::Reply run_command(const CommandSpec& command, const web_host::Json& args,
                            platform::AppShell& shell) {
  auto values = read_command_args(command, args);
  if (!values) return std::unexpected(values.error());
  const web_host::CommandArgs read(command.name, *values);
  if (!command.guarded) return command.handler(read, shell);
  return base::guard_read_command(
      command.name, [&] { return command.handler(read, shell); },
      std::unexpected(std::string(command.name) + ": internal error (guarded)"));
}

} // namespace

std::span<const CommandSpec> command_table() {
  return joined_table().commands;
}

const CommandSpec* find_command(std::string_view name) {
  const JoinedTable& joined = joined_table();
  if (name.size() + 1 >= joined.by_length.size()) return nullptr;
  for (std::size_t i = joined.by_length[name.size()]; i < joined.by_length[name.size() + 1]; ++i)
    if (std::memcmp(joined.commands[i].name.data(), name.data(), name.size()) == 0)
      return &joined.commands[i];
  return nullptr;
}

std::expected<std::vector<web_host::ArgValue>, std::string>
read_command_args(const CommandSpec& command, const web_host::Json& args) {
  std::vector<web_host::ArgValue> values;
  values.reserve(command.args.size());
  for (const web_host::ArgSpec& spec : command.args) {
    auto it = args.is_object() ? args.find(spec.key) : args.end();
    const bool absent = it == args.end() || it->is_null();
    if (absent && spec.optional) {
      values.emplace_back(std::monostate{});
      continue;
    }
    if (it == args.end())
      return std::unexpected(argument_error(command.name, spec.key,
                                            "command " + std::string(command.name) +
                                                " missing required key " + std::string(spec.key)));
    auto value = read_arg(spec.kind, *it);
    if (!value) return std::unexpected(argument_error(command.name, spec.key, value.error()));
    values.push_back(std::move(*value));
  }
  return values;
}

bool invoke_handler(web_host::PageCall& call, platform::AppShell& shell) {
  const CommandSpec* command = find_command(call.name);
  if (!command) return false;
  if (command->runs == Runs::sync) {
    call.reply(run_command(*command, call.args, shell));
    return true;
  }
  spawn_task([command, args = std::move(call.args), reply = call.reply, &shell] {
    reply(run_command(*command, args, shell));
  });
  return true;
}

} // namespace qnvx::app
