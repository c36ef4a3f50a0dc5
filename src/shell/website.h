// website.h - the address of the product's website, which the main page's website button
// opens, the address of the Logitech G HUB download page, which the G HUB guide's install
// button opens, and the origins of its web service that pages fetch from: settings with no
// built-in value. Until one is set, the buttons open nothing and the pages fetch nothing.
#pragma once

#include <expected>
#include <string>

#include "web_host/command_args.h"

namespace qnvx::shell {

void set_website_address(std::string address);
// The address when one is set and is an absolute http: or https: address; otherwise why not.
std::expected<std::string, std::string> website_address();

// website_address: the address, or the reason there is none to open.
web_host::Reply website_address_command(const web_host::CommandArgs& args,
                                        platform::AppShell& shell);

void set_lghub_download_address(std::string address);
// As website_address, for the G HUB download page.
std::expected<std::string, std::string> lghub_download_address();
web_host::Reply lghub_download_address_command(const web_host::CommandArgs& args,
                                               platform::AppShell& shell);

// web_service_origins: {primary, fallback}, each the origin set or null.
web_host::Reply web_service_origins_command(const web_host::CommandArgs& args,
                                            platform::AppShell& shell);

} // namespace qnvx::shell
