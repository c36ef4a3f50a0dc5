#include "shell/website.h"

#include <mutex>

#include "web_host/link_calls.h"

namespace qnvx::shell {
namespace {

std::mutex address_mutex;

std::string& stored_address() {
  static std::string address;
  return address;
}

} // namespace

void set_website_address(std::string address) {
  std::lock_guard lock(address_mutex);
  stored_address() = std::move(address);
}

std::expected<std::string, std::string> website_address() {
  std::string address;
  {
    std::lock_guard lock(address_mutex);
    address = stored_address();
  }
  if (address.empty()) return std::unexpected(std::string("the website address is not set"));
  return web_host::openable_link(address);
}

web_host::Reply website_address_command(const web_host::CommandArgs&, platform::AppShell&) {
  auto address = website_address();
  if (!address) return std::unexpected(address.error());
  return web_host::Json(*address);
}

} // namespace qnvx::shell
