#include "shell/website.h"

#include <mutex>

#include "web_host/link_calls.h"
#include "web_host/service_origins.h"

namespace qnvx::shell {
namespace {

// An address the main page opens, set by the program's set-up.
struct AddressSetting {
  explicit AddressSetting(std::string_view what) : what(what) {}
  std::string_view what; // "the website address"
  std::mutex mutex;
  std::string address;
};

AddressSetting& website_setting() {
  static AddressSetting setting("the website address");
  return setting;
}

AddressSetting& lghub_download_setting() {
  static AddressSetting setting("the G HUB download address");
  return setting;
}

void set_address(AddressSetting& setting, std::string address) {
  std::lock_guard lock(setting.mutex);
  setting.address = std::move(address);
}

std::expected<std::string, std::string> openable_address(AddressSetting& setting) {
  std::string address;
  {
    std::lock_guard lock(setting.mutex);
    address = setting.address;
  }
  if (address.empty()) return std::unexpected(std::string(setting.what) + " is not set");
  return web_host::openable_link(address);
}

web_host::Reply address_reply(AddressSetting& setting) {
  auto address = openable_address(setting);
  if (!address) return std::unexpected(address.error());
  return web_host::Json(*address);
}

} // namespace

void set_website_address(std::string address) {
  set_address(website_setting(), std::move(address));
}

std::expected<std::string, std::string> website_address() {
  return openable_address(website_setting());
}

web_host::Reply website_address_command(const web_host::CommandArgs&, platform::AppShell&) {
  return address_reply(website_setting());
}

void set_lghub_download_address(std::string address) {
  set_address(lghub_download_setting(), std::move(address));
}

std::expected<std::string, std::string> lghub_download_address() {
  return openable_address(lghub_download_setting());
}

web_host::Reply lghub_download_address_command(const web_host::CommandArgs&, platform::AppShell&) {
  return address_reply(lghub_download_setting());
}

web_host::Reply web_service_origins_command(const web_host::CommandArgs&, platform::AppShell&) {
  const web_host::ServiceOrigins origins = web_host::service_origins();
  const auto value = [](const std::string& origin) {
    return origin.empty() ? web_host::Json() : web_host::Json(origin);
  };
  return web_host::Json{{"primary", value(origins.primary)}, {"fallback", value(origins.fallback)}};
}

} // namespace qnvx::shell
