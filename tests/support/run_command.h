// run_command.h - one page command as a page's call runs it: through the program's
// dispatcher, its argument rules and guard included.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "platform/headless_shell.h"

namespace qnvx::testing {

// The command's reply, or "no such command"; "no reply" when none came within ten seconds.
inline web_host::Reply run_command(std::string_view name, const web_host::Json& args,
                                   platform::AppShell& shell) {
  auto replied = std::make_shared<std::promise<web_host::Reply>>();
  auto reply = replied->get_future();
  web_host::PageCall call{
      std::string(name), args, "meter",
      web_host::Responder([replied](const web_host::Reply& r) { replied->set_value(r); })};
  if (!app::invoke_handler(call, shell)) return std::unexpected(std::string("no such command"));
  if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return std::unexpected(std::string("no reply"));
  return reply.get();
}

inline web_host::Reply run_command(std::string_view name, const web_host::Json& args) {
  platform::HeadlessShell shell({});
  return run_command(name, args, shell);
}

} // namespace qnvx::testing
