// command_registry.h - page commands added one by one, for test hosts and benchmarks that
// serve commands of their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_shell.h"
#include "platform/status.h"
#include "web_host/page_call.h"

namespace qnvx::testing {

using web_host::PageCall;
using web_host::Reply;

// Runs one call and answers it through call.reply, now or later. The shell is the
// application handle, through which a handler emits events and reaches windows.
using CommandHandler = std::function<void(PageCall& call, platform::AppShell& shell)>;
using SyncHandler = std::function<Reply(const PageCall& call, platform::AppShell& shell)>;

class CommandRegistry {
public:
  // Fails when the name is taken.
  Status add(std::string name, CommandHandler handler);
  // Adds a command that answers before it returns.
  Status add_sync(std::string name, SyncHandler handler);
  // The handler of exactly this name; null when there is none.
  const CommandHandler* find(std::string_view name) const;
  // Runs the call's command; false (and nothing answered) when there is no such command.
  bool invoke(PageCall& call, platform::AppShell& shell) const;

private:
  struct Entry {
    std::string name;
    CommandHandler handler;
  };
  std::vector<Entry> entries_; // sorted by name
};

} // namespace qnvx::testing
