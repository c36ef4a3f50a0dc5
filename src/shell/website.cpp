#include "shell/website.h"

#include <mutex>

#include "web_host/link_calls.h"
#include "web_host/service_origins.h"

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

web_host::Reply web_service_origins_command(const web_host::CommandArgs&, platform::AppShell&) {
  const web_host::ServiceOrigins origins = web_host::service_origins();
  const auto value = [](const std::string& origin) {
    return origin.empty() ? web_host::Json() : web_host::Json(origin);
  };
  return web_host::Json{{"primary", value(origins.primary)}, {"fallback", value(origins.fallback)}};
}

} // namespace qnvx::shell
