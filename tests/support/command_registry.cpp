#include "command_registry.h"

#include <algorithm>

namespace qnvx::testing {

Status CommandRegistry::add(std::string name, CommandHandler handler) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, const std::string& n) { return e.name < n; });
  if (it != entries_.end() && it->name == name) return fail("command already registered: " + name);
  entries_.insert(it, Entry{std::move(name), std::move(handler)});
  return {};
}

Status CommandRegistry::add_sync(std::string name, SyncHandler handler) {
  return add(std::move(name),
             [handler = std::move(handler)](PageCall& call, platform::AppShell& shell) {
               call.reply(handler(call, shell));
             });
}

const CommandHandler* CommandRegistry::find(std::string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  if (it == entries_.end() || it->name != name) return nullptr;
  return &it->handler;
}

bool CommandRegistry::invoke(PageCall& call, platform::AppShell& shell) const {
  const CommandHandler* handler = find(call.name);
  if (!handler) return false;
  (*handler)(call, shell);
  return true;
}

} // namespace qnvx::testing
